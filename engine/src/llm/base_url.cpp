#include "llm/base_url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace velmora::engine {
namespace {

// '@' and ':' are excluded, so user info such as "u@host" fails and a colon can only come before a
// port.
bool host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

// '?' and '#' are not allowed, so a query or fragment makes the whole address invalid.
bool path_char(char c) {
  if (std::isalnum(static_cast<unsigned char>(c)) != 0) return true;
  static constexpr std::string_view kAllowed = "-._~!$&'()*+,;=:@%/";
  return kAllowed.find(c) != std::string_view::npos;
}

}  // namespace

std::string BaseUrl::origin() const {
  return scheme + "://" + host + ":" + std::to_string(port);
}

std::string BaseUrl::url(std::string_view suffix) const {
  return origin() + path + std::string(suffix);
}

std::optional<BaseUrl> parse_base_url(std::string_view text) {
  // Empty text and text over 2048 characters are rejected before any parsing.
  if (text.empty() || text.size() > 2048) return std::nullopt;
  BaseUrl u;
  const auto sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  std::string scheme(text.substr(0, sep));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme != "http" && scheme != "https") return std::nullopt;
  u.scheme = scheme;
  std::string_view rest = text.substr(sep + 3);

  const auto path_at = rest.find('/');
  std::string_view authority = rest.substr(0, path_at);
  std::string_view path =
      path_at == std::string_view::npos ? std::string_view{} : rest.substr(path_at);

  std::string_view port_text;
  // A bracketed IPv6 host keeps its brackets, and its inside may hold only hex digits, ':' and
  // '.'. "[]" and a missing ']' are rejected.
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const auto inner = authority.substr(1, close - 1);
    if (inner.empty() || !std::all_of(inner.begin(), inner.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
        })) {
      return std::nullopt;
    }
    u.host = std::string(authority.substr(0, close + 1));
    auto after = authority.substr(close + 1);
    // After ']' only ":port" may follow; "[::1]x" and "[::1]:" are rejected.
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port_text = after.substr(1);
      if (port_text.empty()) return std::nullopt;
    }
  } else {
    const auto colon = authority.find(':');
    auto host = authority.substr(0, colon);
    if (host.empty() || !std::all_of(host.begin(), host.end(), host_char)) return std::nullopt;
    u.host = std::string(host);
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) return std::nullopt;
    }
  }
  if (port_text.empty()) {
    u.port = u.scheme == "https" ? 443 : 80;
  } else {
    int port = 0;
    const auto [end, ec] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // The port must be all digits and within 1..65535, so "0", "80a" and "1:2" (left over from a
    // host with two colons) all fail.
    if (ec != std::errc{} || end != port_text.data() + port_text.size() || port < 1 ||
        port > 65535) {
      return std::nullopt;
    }
    u.port = port;
  }

  if (!std::all_of(path.begin(), path.end(), path_char)) return std::nullopt;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  u.path = std::string(path);
  return u;
}

}  // namespace velmora::engine
