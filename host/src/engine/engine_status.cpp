/*
 * Gives engine statuses their lowercase state names and the JSON record sent to the page.
 */
#include "engine/engine_status.hpp"

namespace velmora::host::engine {

std::string_view to_string(EngineState state) {
  switch (state) {
    case EngineState::checking:
      return "checking";
    case EngineState::starting:
      return "starting";
    case EngineState::ready:
      return "ready";
    case EngineState::stopped:
      return "stopped";
    case EngineState::missing:
      return "missing";
    case EngineState::error:
      return "error";
  }
  // Reached only for a value outside the listed states, which then reads as error.
  return "error";
}

Json to_json(const EngineStatus& status) {
  Json j = Json::object();
  j["state"] = std::string(to_string(status.state));
  j["url"] = status.url;
  j["owned"] = status.owned;
  if (status.detail) j["detail"] = *status.detail;
  return j;
}

}  // namespace velmora::host::engine
