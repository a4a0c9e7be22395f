/*
 * Registers the application as the desktop's handler for velmora links. register_url_scheme writes
 * the icon and a desktop entry under the data folder through write_file's temporary file and
 * rename. It then loads the entry with GIO and sets it as the default for the scheme's MIME type.
 * url_handler_entry builds the entry text, with exec_program deciding whether the executable path
 * is quoted in the Exec line. Each failure is logged and stops only the steps that depend on it.
 */
#include "platform/linux/url_scheme.hpp"

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "app/app_info.hpp"
#include "platform/linux/desktop_services.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "velmora/common/log.hpp"

namespace velmora::host::platform::linux_gtk {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSchemeType = "x-scheme-handler/velmora";

// Writes through a temporary file and a rename, so a reader never sees half a file.
bool write_file(const fs::path& file, std::string_view bytes) {
  std::error_code ec;
  // An already existing folder is not an error here.
  fs::create_directories(file.parent_path(), ec);
  if (ec) return false;
  const auto tmp = fs::path(file).concat(".tmp");
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  // Within one file system the rename replaces any existing file in one step.
  fs::rename(tmp, file, ec);
  return !ec;
}

// A plain path goes in as it is: xdg-open's own reader of desktop entries takes the first
// word of Exec literally and fails on a quoted program. Anything else is quoted as the
// format asks.
std::string exec_program(const std::string& path) {
  // For example, /opt/app/bin/run is plain and used as it is, while a path with a space goes
  // through desktop_exec_value; an empty path is never plain.
  const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' ||
           c == '-' || c == '+';
  });
  return plain ? path : desktop_exec_value(path);
}

}  // namespace

std::string url_handler_entry(const std::string& executable) {
  // The %u field code has the launcher pass one URL as the single argument.
  return "[Desktop Entry]\nType=Application\nName=" + std::string(kProductName) +
         "\nComment=" + std::string(kDescription) + "\nExec=" + exec_program(executable) +
         " %u\nIcon=" + std::string(kIdentifier) +
         "\nTerminal=false\nCategories=Office;\nMimeType=" + kSchemeType + ";\n";
}

fs::path user_icon_file(const fs::path& data_dir) {
  return data_dir / "icons" / "hicolor" / "128x128" / "apps" / (std::string(kIdentifier) + ".png");
}

void register_url_scheme(const fs::path& data_dir, const std::string& executable,
                         std::span<const std::uint8_t> icon_png) {
  // An empty icon is skipped, and a failed icon write only warns while registration goes on.
  if (!icon_png.empty() &&
      !write_file(user_icon_file(data_dir),
                  {reinterpret_cast<const char*>(icon_png.data()), icon_png.size()})) {
    velmora::log::warn("links", "cannot write the application icon");
  }
  const auto entry = data_dir / "applications" / (std::string(kIdentifier) + ".desktop");
  // An empty executable counts as a failure, since the entry would have no program to run.
  if (executable.empty() || !write_file(entry, url_handler_entry(executable))) {
    velmora::log::warn("links", "cannot write the velmora:// handler entry");
    return;
  }
  // Reading the entry back checks that GIO can parse it before it is made the default.
  GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(entry.c_str()));
  if (!info) {
    velmora::log::warn("links", "the velmora:// handler entry is not readable");
    return;
  }
  GError* raw = nullptr;
  g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), kSchemeType, &raw);
  GErrorPtr error(raw);
  if (error)
    velmora::log::warn("links", std::string("cannot register velmora://: ") + error->message);
}

}  // namespace velmora::host::platform::linux_gtk
