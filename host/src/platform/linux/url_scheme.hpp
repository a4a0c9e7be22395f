// Registering the `velmora` URL scheme with the desktop: a desktop entry for
// x-scheme-handler/velmora in the user's applications folder, made the default handler.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace velmora::host::platform::linux_gtk {

// The desktop entry that starts `executable` with the link as its one argument.
std::string url_handler_entry(const std::string& executable);

// "{data}/icons/hicolor/128x128/apps/com.velmora.app.png": the icon the entry and the tray
// name, in the user's icon theme folder.
std::filesystem::path user_icon_file(const std::filesystem::path& data_dir);

// Writes the icon and the entry under `data_dir` and makes the entry the scheme's default
// handler. Rewritten at every start so it follows the executable; failures are only logged.
void register_url_scheme(const std::filesystem::path& data_dir, const std::string& executable,
                         std::span<const std::uint8_t> icon_png);

}  // namespace velmora::host::platform::linux_gtk
