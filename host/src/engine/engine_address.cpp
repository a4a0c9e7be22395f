/*
 * Works out the engine's WebSocket address from two optional environment values, falling back to a
 * default for each part separately.
 */
#include "engine/engine_address.hpp"

#include <cstdlib>

#include "app/utf8.hpp"

namespace velmora::host::engine {

std::optional<std::uint16_t> parse_engine_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Checking after every digit stops the total before it can overflow: "65536" fails on its last
    // digit, while "0065535" gives 65535.
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

EngineAddress engine_address(const std::optional<std::string>& host_var,
                             const std::optional<std::string>& port_var) {
  EngineAddress address;
  address.host = host_var && is_valid_utf8(*host_var) ? *host_var : std::string(kDefaultHost);
  // An invalid port falls back on its own; a valid host is still kept.
  const auto port = port_var ? parse_engine_port(*port_var) : std::nullopt;
  address.port = port.value_or(kDefaultPort);
  address.url = "ws://" + address.host + ":" + std::to_string(address.port) + "/client-ws";
  return address;
}

EngineAddress engine_address_from_environment() {
  auto var = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  return engine_address(var("VELMORA_ENGINE_HOST"), var("VELMORA_ENGINE_PORT"));
}

}  // namespace velmora::host::engine
