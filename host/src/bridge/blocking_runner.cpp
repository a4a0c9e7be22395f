/*
 * Keeps one thread per task in a mutex-guarded list, each worker paired with a shared done flag.
 * Each run reaps finished threads before starting a new one. join_all closes the runner and waits
 * for the remaining threads.
 */
#include "bridge/blocking_runner.hpp"

#include <exception>
#include <string>

#include "velmora/common/log.hpp"

namespace velmora::host::bridge {

void BlockingRunner::run(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  // Reap finished workers so the list stays as long as the work in flight.
  for (auto it = workers_.begin(); it != workers_.end();) {
    // The task stores done as its last step, so this join waits at most for the thread to return.
    if (it->done->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  // Shared between the thread and its list entry, so the flag lives as long as whichever of the
  // two uses it last.
  auto done = std::make_shared<std::atomic<bool>>(false);
  workers_.push_back({std::thread([task = std::move(task), done] {
                        try {
                          task();
                        } catch (const std::exception& e) {
                          velmora::log::error("bridge",
                                              std::string("blocking task failed: ") + e.what());
                        }
                        done->store(true);
                      }),
                      done});
}

void BlockingRunner::join_all() {
  std::list<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Swapping the list out lets the joins run without holding the mutex, and any run() that
    // arrives meanwhile sees closed_ and returns.
    workers.swap(workers_);
  }
  for (auto& w : workers) w.thread.join();
}

}  // namespace velmora::host::bridge
