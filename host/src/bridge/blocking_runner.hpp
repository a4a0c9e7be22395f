// Runs blocking commands off the main thread, one thread per task.
//
// Blocking commands are rare and user-driven, and one of them (ensuring the engine) may wait
// for minutes; a thread of its own per task means a slow one never holds up a token read.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora::host::bridge {

class BlockingRunner {
 public:
  BlockingRunner() = default;
  BlockingRunner(const BlockingRunner&) = delete;
  BlockingRunner& operator=(const BlockingRunner&) = delete;
  ~BlockingRunner() { join_all(); }

  // Starts `task` on a new thread. After join_all() began, tasks are dropped.
  void run(std::function<void()> task);
  // Waits for every task; later run() calls do nothing.
  void join_all();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::list<Worker> workers_;
  bool closed_ = false;
};

}  // namespace velmora::host::bridge
