// One request from the page: {"command": "...", "args": {...}} as a JSON text.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "bridge/json.hpp"

namespace velmora::host::bridge {

struct Request {
  std::string command;
  Json args;  // always an object; absent or null args become {}
};

// Parses a request, or returns why it is malformed. An object that names a field twice,
// at any depth, is malformed: the parsed value could only keep one of the two.
std::variant<Request, std::string> parse_request(std::string_view text);

// The page's answer: {"ok": true, "value": ...} or {"ok": false, "error": "..."}.
struct CommandResult {
  bool ok = true;
  Json value;
  std::string error;

  static CommandResult success(Json v = nullptr) { return {true, std::move(v), {}}; }
  static CommandResult failure(std::string e) { return {false, nullptr, std::move(e)}; }
};

std::string serialise_reply(const CommandResult& result);

}  // namespace velmora::host::bridge
