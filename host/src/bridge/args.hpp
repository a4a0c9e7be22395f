// Argument checks that run before a command's handler: a command whose arguments are
// missing or of the wrong type is rejected with a message naming the argument.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bridge/json.hpp"

namespace velmora::host::bridge {

enum class ArgType {
  string,
  boolean,
  object,
  bytes,  // an array of integers 0 to 255
};

struct ArgRule {
  std::string_view name;
  ArgType type;
  std::size_t max_bytes = 0;  // for bytes; 0 = no limit
};

// The rejection text, or nothing when the arguments fit. Fields no rule names are ignored.
std::optional<std::string> check_args(std::string_view command, std::span<const ArgRule> rules,
                                      const Json& args);

}  // namespace velmora::host::bridge
