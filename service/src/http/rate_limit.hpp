#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

// Token buckets per (bucket name, client address). Memory is bounded: when too many
// addresses are tracked, those whose buckets have refilled are forgotten.
namespace velmora::service::http {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes one token; on refusal returns false and the whole seconds until one is back.
  bool allow(std::string_view bucket, std::string_view address, double per_minute,
             int& retry_after_seconds);

 private:
  struct State {
    double tokens;
    Clock::time_point updated;
  };
  std::mutex mutex_;
  std::map<std::string, State, std::less<>> states_;
};

}  // namespace velmora::service::http
