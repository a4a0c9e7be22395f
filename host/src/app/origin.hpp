// The app's own origin and what the web view may do with other addresses.
#pragma once

#include <string_view>

namespace velmora::host {

inline constexpr std::string_view kAppScheme = "velmora-app";
inline constexpr std::string_view kAppOrigin = "velmora-app://localhost";
inline constexpr std::string_view kStartPage = "velmora-app://localhost/index.html";

// True when `uri` is a page of the app origin (exactly host "localhost", no port, no user).
bool is_app_origin(std::string_view uri);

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
