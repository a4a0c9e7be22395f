#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::engine {

// The chat endpoint's base address as the page hands it over, e.g.
// http://localhost:8750/v1/sessions/42/llm. Only http and https with a host, an optional port
// and a plain path are accepted: no user info, query or fragment, nothing that could smuggle
// a second request or header into the call.
struct BaseUrl {
  std::string scheme;  // "http" or "https"
  std::string host;    // name, IPv4 or bracketed IPv6
  int port = 0;
  std::string path;  // without a trailing slash; may be empty

  std::string origin() const;  // scheme://host:port, as the HTTP client wants it
  std::string url(std::string_view suffix) const;  // full address, for log lines
};

std::optional<BaseUrl> parse_base_url(std::string_view text);

}  // namespace velmora::engine
