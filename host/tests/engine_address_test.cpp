/*
 * Checks how engine_address turns an optional host and an optional port string into a host, a port
 * and a WebSocket URL. The port must be plain decimal digits in range, with at most one leading
 * plus sign; otherwise 12393 is used. An unset host, or one that is not valid UTF-8, becomes
 * localhost.
 */
#include "engine/engine_address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora::host::engine {
namespace {

// Every rejected value gives 12393: empty, a minus sign, stray letters, spaces, a doubled plus,
// values above 65535, or digits that overflow any integer. "0" and leading zeros are accepted.
TEST(EngineAddress, PortVariableIsReadStrictly) {
  struct Case {
    std::optional<std::string> value;
    std::uint16_t port;
  };
  const Case cases[] = {
      {std::nullopt, 12393},
      {"", 12393},
      {"+8080", 8080},
      {"8080", 8080},
      {"70000", 12393},
      {"65535", 65535},
      {"65536", 12393},
      {"-1", 12393},
      {"80a", 12393},
      {"+", 12393},
      {"++80", 12393},
      {" 80", 12393},
      {"0", 0},
      {"0080", 80},
      {"99999999999999999999", 12393},
  };
  for (const auto& c : cases) {
    // The streamed text names the failing row, with "<unset>" standing for the missing value.
    EXPECT_EQ(engine_address(std::nullopt, c.value).port, c.port) << c.value.value_or("<unset>");
  }
}

TEST(EngineAddress, UrlCombinesHostAndPort) {
  EXPECT_EQ(engine_address(std::nullopt, std::nullopt).url, "ws://localhost:12393/client-ws");
  EXPECT_EQ(engine_address("127.0.0.1", "+9000").url, "ws://127.0.0.1:9000/client-ws");
  // A host that is not Unicode text falls back to localhost, like an unset one.
  EXPECT_EQ(engine_address(std::string("bad\xff"), std::nullopt).host, "localhost");
  EXPECT_EQ(engine_address(std::string("\xc0\xaf"), std::nullopt).host, "localhost");  // overlong
  EXPECT_EQ(engine_address("h\xc3\xa9te", std::nullopt).host, "h\xc3\xa9te");
}

}  // namespace
}  // namespace velmora::host::engine
