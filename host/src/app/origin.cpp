/*
 * Decides what the web view may load, open or ask for by comparing addresses with the app origin.
 * The origin is computed once, from the build's development server URL or else the store origin.
 * Navigation and permission decisions both rest on is_same_origin, which compares scheme and
 * authority without regard to case.
 */
#include "app/origin.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace velmora::host {

namespace {

// Compares without regard to ASCII case. The unsigned char cast keeps tolower defined for bytes
// above 127, and strings of different lengths never match.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view scheme_of(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const auto scheme = uri.substr(0, colon);
  const bool valid = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
  return valid ? scheme : std::string_view{};
}

}  // namespace

std::string_view app_origin() {
  static const std::string origin = [] {
    const std::string_view dev = VELMORA_DEV_SERVER_URL;
    if (dev.empty()) return std::string(kStoreOrigin);
    const auto scheme_end = dev.find("://");
    const auto path = dev.find('/', scheme_end == std::string_view::npos ? 0 : scheme_end + 3);
    return std::string(dev.substr(0, path));
  }();
  return origin;
}

std::string start_page() {
  const std::string_view dev = VELMORA_DEV_SERVER_URL;
  // A development build starts at the full server URL, path included, while app_origin keeps only
  // its scheme and authority.
  return dev.empty() ? std::string(kStoreOrigin) + "/index.html" : std::string(dev);
}

bool is_same_origin(std::string_view uri, std::string_view origin) {
  const auto sep = origin.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  const auto scheme = origin.substr(0, sep);
  const auto authority = origin.substr(sep + 3);
  if (!iequals(scheme_of(uri), scheme)) return false;
  // scheme_of matched, so the uri has its colon right after the scheme and rest starts just past
  // that colon.
  std::string_view rest = uri.substr(scheme.size() + 1);
  if (rest.substr(0, 2) != "//") return false;
  rest.remove_prefix(2);
  return iequals(rest.substr(0, rest.find_first_of("/?#")), authority);
}

bool is_external_address(std::string_view uri) {
  const auto scheme = scheme_of(uri);
  return iequals(scheme, "http") || iequals(scheme, "https") || iequals(scheme, "mailto");
}

Navigation decide_navigation(std::string_view uri, bool new_window) {
  // The UI never opens windows of its own; a blank frame cannot leave the app origin.
  if (!new_window && (is_app_origin(uri) || uri == "about:blank" || uri == "about:srcdoc")) {
    return Navigation::allow;
  }
  // A new-window request is never allowed. Like any other address that is not allowed, it is
  // opened outside only when its scheme is http, https or mailto, and refused otherwise.
  return is_external_address(uri) ? Navigation::open_externally : Navigation::refuse;
}

bool grant_permission(Permission kind, std::string_view page_uri) {
  // The origin is checked first, so a page from anywhere else is denied every kind.
  if (!is_app_origin(page_uri)) return false;
  switch (kind) {
    case Permission::microphone:
    case Permission::camera:
    case Permission::geolocation:
    case Permission::notifications:
    case Permission::device_info:  // device names in the device check
      return true;
    case Permission::other:
      return false;
  }
  // Reached only for a value outside the enumerators, which is denied as well.
  return false;
}

}  // namespace velmora::host
