/*
 * Turns a page message into a Request and a CommandResult back into JSON text. parse_request
 * parses once, with a callback that keeps a stack of key sets, one per open object, so a name
 * repeated at any depth is caught even though the parsed value keeps only one copy.
 * serialise_reply writes either value or error beside ok.
 */
#include "bridge/message.hpp"

#include <set>
#include <vector>

namespace velmora::host::bridge {

std::variant<Request, std::string> parse_request(std::string_view text) {
  std::vector<std::set<std::string>> keys;  // one set per open object
  std::string duplicate;
  Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        keys.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case Json::parse_event_t::key:
        // insert's second is false when this object already has the key; only the first repeated
        // name is kept for the message.
        if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second &&
            duplicate.empty()) {
          duplicate = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    return true;
  };
  // With exceptions off (the last argument), text that is not JSON yields a discarded value
  // instead of throwing.
  const Json doc = Json::parse(text.begin(), text.end(), watch, false);
  if (doc.is_discarded()) return std::string("malformed bridge message: not JSON");
  if (!duplicate.empty()) {
    return "malformed bridge message: field \"" + duplicate + "\" given twice";
  }
  if (!doc.is_object()) return std::string("malformed bridge message: not an object");
  const auto cmd = doc.find("command");
  // An empty command name counts as no name.
  if (cmd == doc.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return std::string("malformed bridge message: no command name");
  }
  Request request{cmd->get<std::string>(), Json::object()};
  if (const auto args = doc.find("args"); args != doc.end() && !args->is_null()) {
    request.args = *args;
  }
  return request;
}

std::string serialise_reply(const CommandResult& result) {
  Json j = Json::object();
  j["ok"] = result.ok;
  if (result.ok) {
    j["value"] = result.value;
  } else {
    j["error"] = result.error;
  }
  // Invalid UTF-8 in a value is replaced rather than thrown on.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace velmora::host::bridge
