#pragma once

#include <functional>
#include <string>

#include "velmora/common/time.hpp"

namespace velmora::service {

// Every expiry in the service reads time through this, so tests can move it forward.
using Clock = std::function<time::TimePoint()>;

inline Clock system_clock() {
  return [] { return time::now_utc(); };
}

}  // namespace velmora::service
