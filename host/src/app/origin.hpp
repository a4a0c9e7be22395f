// The app's own origin and what the web view may do with other addresses.
#pragma once

#include <string>
#include <string_view>

namespace velmora::host {

// The scheme and origin the embedded store is served at.
inline constexpr std::string_view kAppScheme = "velmora-app";
inline constexpr std::string_view kStoreOrigin = "velmora-app://localhost";

// The origin whose pages are the app: the store's, or, in a development build configured
// with a development server (VELMORA_DEV_SERVER_URL), that server's.
std::string_view app_origin();
// The first page the window loads.
std::string start_page();

// True when `uri` belongs to `origin` ("scheme://authority"): same scheme, exactly the same
// authority (so no other port, no user part, no longer host name).
bool is_same_origin(std::string_view uri, std::string_view origin);

inline bool is_app_origin(std::string_view uri) {
  return is_same_origin(uri, app_origin());
}

// Addresses the host hands to the default browser or mail program.
bool is_external_address(std::string_view uri);

enum class Navigation {
  allow,            // stays inside the app
  open_externally,  // refused here, handed to the default browser or mail program
  refuse,           // refused, nothing else happens
};

// Decides a navigation of the web view (any frame) or a request for a new window.
Navigation decide_navigation(std::string_view uri, bool new_window);

// Capabilities a page may ask the web view for.
enum class Permission { microphone, camera, geolocation, notifications, device_info, other };

// Granted only to the app's own pages, and only for what the interview needs.
bool grant_permission(Permission kind, std::string_view page_uri);

}  // namespace velmora::host
