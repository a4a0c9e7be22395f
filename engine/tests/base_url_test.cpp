/*
 * Checks that parse_base_url accepts only http and https addresses with an optional port and a
 * plain path. It normalises each into an origin with an explicit port and a path, and returns an
 * empty optional for every other shape.
 */
#include "llm/base_url.hpp"

#include <gtest/gtest.h>

namespace velmora::engine {
namespace {

TEST(BaseUrl, AcceptsHttpAddressesWithAPlainPath) {
  struct Case {
    const char* text;
    const char* origin;
    const char* path;
  };
  // The scheme is lowered and the default port is written out: 443 for https, 80 for http. A
  // trailing slash is dropped, so /v1/llm/ becomes /v1/llm, and a missing path becomes an empty
  // string.
  const Case cases[] = {
      {"http://localhost:8750/v1/sessions/abc-1/llm", "http://localhost:8750",
       "/v1/sessions/abc-1/llm"},
      {"HTTPS://api.example.com/v1/llm/", "https://api.example.com:443", "/v1/llm"},
      {"http://127.0.0.1", "http://127.0.0.1:80", ""},
      {"http://[::1]:9000/x", "http://[::1]:9000", "/x"},
  };
  for (const auto& c : cases) {
    const auto u = parse_base_url(c.text);
    ASSERT_TRUE(u.has_value()) << c.text;
    EXPECT_EQ(u->origin(), c.origin) << c.text;
    EXPECT_EQ(u->path, c.path) << c.text;
  }
}

TEST(BaseUrl, RefusesAnythingElse) {
  // Each entry breaks one rule: no scheme, a non-http scheme, no host, credentials, port 0 or
  // above 65535, an empty port, a query or fragment, a space or line break, or an unclosed IPv6
  // bracket.
  for (const char* text :
       {"", "localhost:8750/v1", "ftp://host/x", "file:///etc/passwd", "javascript:alert(1)",
        "http://", "http://user:pw@host/x", "http://host:0/", "http://host:70000/",
        "http://host:/x", "http://host/x?y=1", "http://host/x#f", "http://host/a b",
        "http://host/x\r\nX-Evil: 1", "http://[::1/x", "http://ho st/"}) {
    EXPECT_FALSE(parse_base_url(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace velmora::engine
