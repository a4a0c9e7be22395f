// The application's identity, and the record `app_info` answers.
#pragma once

#include <string>
#include <string_view>

#include "bridge/json.hpp"

namespace velmora::host {

inline constexpr std::string_view kProductName = "Velmora";
inline constexpr std::string_view kVersion = "1.0.1";
inline constexpr std::string_view kIdentifier = "com.velmora.app";
inline constexpr std::string_view kDescription =
    "Velmora desktop: take AI video interviews and manage hiring.";

struct AppInfo {
  std::string version;
  std::string platform;
  std::string site;  // product web site: scheme and host, no trailing slash
  bool packaged = false;
};

// The site address as configured, without a trailing slash.
std::string normalise_site(std::string site);

// True unless this is a development build run from the source tree: release builds, and any
// build run from outside `source_dir`, count as packaged.
bool is_packaged(bool release_build, std::string_view executable, std::string_view source_dir);

// This build's record, for an executable at `executable`.
AppInfo this_app_info(std::string_view executable);

Json to_json(const AppInfo& info);

}  // namespace velmora::host
