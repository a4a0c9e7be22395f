/*
 * Hands a task to the GLib default main context. The task is moved to the heap, run once by the
 * loop, and then freed by the destroy notifier.
 */
#include "platform/linux/main_thread.hpp"

#include <glib.h>

#include <memory>

namespace velmora::host::platform::linux_gtk {

void GlibMainThread::post(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // G_SOURCE_REMOVE makes the invocation one-shot, after which the destroy callback deletes
        // the heap copy.
        return G_SOURCE_REMOVE;
      },
      owned.release(),
      [](gpointer data) {
        std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
      });
}

}  // namespace velmora::host::platform::linux_gtk
