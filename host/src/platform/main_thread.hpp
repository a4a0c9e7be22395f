// Hands work to the thread that runs the window's event loop.
#pragma once

#include <functional>

namespace velmora::host::platform {

class MainThread {
 public:
  virtual ~MainThread() = default;
  // Safe from any thread; `task` runs later on the main thread.
  virtual void post(std::function<void()> task) = 0;
};

}  // namespace velmora::host::platform
