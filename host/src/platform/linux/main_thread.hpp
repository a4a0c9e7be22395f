#pragma once

#include "platform/main_thread.hpp"

namespace velmora::host::platform::linux_gtk {

// Posts to the default GLib main context, which the GTK main loop runs.
class GlibMainThread final : public MainThread {
 public:
  void post(std::function<void()> task) override;
};

}  // namespace velmora::host::platform::linux_gtk
