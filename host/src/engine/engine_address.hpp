// Where the voice engine listens, from VELMORA_ENGINE_HOST and VELMORA_ENGINE_PORT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::host::engine {

inline constexpr std::string_view kDefaultHost = "localhost";
inline constexpr std::uint16_t kDefaultPort = 12393;

struct EngineAddress {
  std::string host;
  std::uint16_t port;
  std::string url;  // "ws://{host}:{port}/client-ws"
};

// A decimal 16-bit port with an optional leading '+'; anything else is nothing.
std::optional<std::uint16_t> parse_engine_port(std::string_view text);

// Built from the two variables' values (nullopt = unset). An unset or non-UTF-8 host gives
// "localhost"; an unset or invalid port gives 12393.
EngineAddress engine_address(const std::optional<std::string>& host_var,
                             const std::optional<std::string>& port_var);

// Reads the process environment.
EngineAddress engine_address_from_environment();

}  // namespace velmora::host::engine
