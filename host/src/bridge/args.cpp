/*
 * Checks a command's JSON arguments against its rules before the handler sees them. Rules are
 * checked in table order, and the first failure's message is returned, always starting with
 * "command NAME:". A bytes argument gets its own size and element checks, and fields that no rule
 * names pass untouched.
 */
#include "bridge/args.hpp"

namespace velmora::host::bridge {

namespace {

// The size limit is checked before the elements, so an oversized array is rejected without
// scanning it. With max_bytes 4, [1,2,3,4,5] gives "... is larger than 4 bytes", while [1,256]
// gives the array-of-numbers message.
std::optional<std::string> check_bytes(const Json& value, const ArgRule& rule,
                                       std::string_view command) {
  const auto prefix =
      "command " + std::string(command) + ": argument \"" + std::string(rule.name) + "\"";
  if (!value.is_array()) return prefix + " must be an array of numbers 0 to 255";
  if (rule.max_bytes != 0 && value.size() > rule.max_bytes) {
    return prefix + " is larger than " + std::to_string(rule.max_bytes) + " bytes";
  }
  for (const auto& b : value) {
    // A float such as 1.0 fails is_number_integer, so it is rejected too.
    if (!b.is_number_integer() || b.get<long long>() < 0 || b.get<long long>() > 255) {
      return prefix + " must be an array of numbers 0 to 255";
    }
  }
  return std::nullopt;
}

std::string_view type_name(ArgType t) {
  switch (t) {
    case ArgType::string:
      return "a string";
    case ArgType::boolean:
      return "a boolean";
    case ArgType::object:
      return "an object";
    case ArgType::bytes:
      return "an array of numbers 0 to 255";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

}  // namespace

std::optional<std::string> check_args(std::string_view command, std::span<const ArgRule> rules,
                                      const Json& args) {
  if (!args.is_object()) return "command " + std::string(command) + ": arguments must be an object";
  for (const auto& s : rules) {
    const auto it = args.find(std::string(s.name));
    // A JSON null counts as missing, so {"name": null} gets the missing-argument message rather
    // than a type message.
    if (it == args.end() || it->is_null()) {
      return "command " + std::string(command) + ": missing argument \"" + std::string(s.name) +
             "\"";
    }
    bool fits = false;
    switch (s.type) {
      case ArgType::string:
        fits = it->is_string();
        break;
      case ArgType::boolean:
        fits = it->is_boolean();
        break;
      case ArgType::object:
        fits = it->is_object();
        break;
      case ArgType::bytes:
        // check_bytes builds its own message, so the generic type message below is skipped for
        // bytes.
        if (auto e = check_bytes(*it, s, command)) return e;
        fits = true;
        break;
    }
    if (!fits) {
      return "command " + std::string(command) + ": argument \"" + std::string(s.name) +
             "\" must be " + std::string(type_name(s.type));
    }
  }
  return std::nullopt;
}

}  // namespace velmora::host::bridge
