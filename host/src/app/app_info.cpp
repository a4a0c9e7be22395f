/*
 * Builds the record the host reports about itself: the version constant, "linux", the configured
 * site without trailing slashes, and whether the build counts as packaged. A build counts as
 * packaged when it is a release build or the executable sits outside the source tree. to_json
 * writes these four fields.
 */
#include "app/app_info.hpp"

#include <filesystem>

namespace velmora::host {

// Removes every trailing slash, so a site ending in "//" loses both and a site made only of
// slashes becomes empty.
std::string normalise_site(std::string site) {
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site;
}

bool is_packaged(bool release_build, std::string_view executable, std::string_view source_dir) {
  if (release_build) return true;
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto exe = fs::weakly_canonical(fs::path(executable), ec);
  const auto src = fs::weakly_canonical(fs::path(source_dir), ec);
  // If either path cannot be resolved, the build is treated as packaged.
  if (exe.empty() || src.empty()) return true;
  // Inside the source tree: compare whole path components, so "/src/velmora2" is outside
  // "/src/velmora".
  auto e = exe.begin();
  for (auto s = src.begin(); s != src.end(); ++s, ++e) {
    if (s->empty()) continue;  // a trailing separator
    // An executable with fewer components than the source path, or with any component that
    // differs, is outside the tree.
    if (e == exe.end() || *e != *s) return true;
  }
  return false;
}

AppInfo this_app_info(std::string_view executable) {
#ifdef NDEBUG
  constexpr bool kRelease = true;
#else
  constexpr bool kRelease = false;
#endif
  return {std::string(kVersion), "linux", normalise_site(VELMORA_SITE_URL),
          is_packaged(kRelease, executable, VELMORA_SOURCE_DIR)};
}

Json to_json(const AppInfo& info) {
  Json j = Json::object();
  j["version"] = info.version;
  j["platform"] = info.platform;
  j["site"] = info.site;
  j["packaged"] = info.packaged;
  return j;
}

}  // namespace velmora::host
