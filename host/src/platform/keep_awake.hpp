// A held request that keeps the display on and the system from sleeping.
#pragma once

#include <memory>

namespace velmora::host::platform {

// Released when destroyed.
class KeepAwakeRequest {
 public:
  virtual ~KeepAwakeRequest() = default;
};

class PowerControl {
 public:
  virtual ~PowerControl() = default;
  // Takes a request with the reason "Interview in progress"; nullptr when the system refused.
  virtual std::unique_ptr<KeepAwakeRequest> keep_awake() = 0;
};

}  // namespace velmora::host::platform
