// A value behind its own mutex. The lock is held only inside get/set/with, never across a
// wait, so no field of the application state can block another.
#pragma once

#include <mutex>
#include <utility>

namespace velmora::host {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Runs `fn(T&)` under the lock; keep it short and never wait inside it.
  template <class Fn>
  auto with(Fn&& fn) {
    std::lock_guard lock(mutex_);
    return std::forward<Fn>(fn)(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace velmora::host
