// The engine status the bridge returns and the `engine:status` event carries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridge/json.hpp"

namespace velmora::host::engine {

enum class EngineState { checking, starting, ready, stopped, missing, error };

std::string_view to_string(EngineState state);

struct EngineStatus {
  EngineState state = EngineState::checking;
  std::string url;
  bool owned = false;
  std::optional<std::string> detail;
};

// {"state", "url", "owned", "detail"?} in that order; `detail` is absent, not null, when unset.
Json to_json(const EngineStatus& status);

}  // namespace velmora::host::engine
