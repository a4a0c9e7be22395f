/*
 * Token-bucket limiting, keyed by "bucket|address". Each key holds a fractional token count that
 * refills continuously at per_minute/60 per second, up to a cap of per_minute (at least 1). Each
 * allowed call spends one token. A single mutex guards the whole map, including the eviction
 * sweep.
 */
#include "http/rate_limit.hpp"

#include <algorithm>
#include <cmath>

namespace velmora::service::http {
namespace {
constexpr std::size_t kMaxTracked = 10000;
}

bool RateLimiter::allow(std::string_view bucket, std::string_view address, double per_minute,
                        int& retry_after_seconds) {
  const double capacity = std::max(1.0, per_minute);
  const double per_second = capacity / 60.0;
  const auto now = Clock::now();
  std::string key(bucket);
  key += '|';
  key += address;

  std::lock_guard lock(mutex_);
  if (states_.size() >= kMaxTracked) {
    for (auto it = states_.begin(); it != states_.end();) {
      const double idle = std::chrono::duration<double>(now - it->second.updated).count();
      // An entry that would be full by now behaves exactly like a new one, so erasing it changes
      // no answer.
      it = idle * per_second + it->second.tokens >= capacity ? states_.erase(it) : std::next(it);
    }
  }
  // A new key starts full, so a first burst of up to per_minute calls passes.
  auto [it, inserted] = states_.try_emplace(key, State{capacity, now});
  State& s = it->second;
  if (!inserted) {
    const double elapsed = std::chrono::duration<double>(now - s.updated).count();
    s.tokens = std::min(capacity, s.tokens + elapsed * per_second);
    s.updated = now;
  }
  if (s.tokens >= 1.0) {
    s.tokens -= 1.0;
    return true;
  }
  // With per_minute 6 the refill rate is 0.1 per second, so 0.25 tokens gives ceil(0.75 / 0.1) = 8
  // seconds. The result is never less than 1.
  retry_after_seconds = std::max(1, static_cast<int>(std::ceil((1.0 - s.tokens) / per_second)));
  return false;
}

}  // namespace velmora::service::http
