// The host's commands and the framework operations the page may call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "app/app_info.hpp"
#include "app/app_state.hpp"
#include "bridge/bridge.hpp"
#include "platform/keep_awake.hpp"
#include "platform/services.hpp"
#include "platform/window.hpp"

namespace velmora::host::bridge {

// The largest file `save_file` accepts from the page.
inline constexpr std::size_t kMaxSaveBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxTokenBytes = 512;

struct CommandServices {
  AppState& state;
  AppInfo info;
  platform::Windows& windows;
  platform::SecretStore& secrets;
  platform::SaveDialog& save_dialog;
  platform::Opener& opener;
  platform::PrivacySettings& privacy;
  platform::Autostart& autostart;
  platform::PowerControl& power;
  BlockingRunner& runner;
  platform::MainThread& main;
  // Rebuilds the application and tray menus from the whole menu state; returns the
  // toolkit's error text. Empty while the host has no menus.
  std::function<std::optional<std::string>(const menu::MenuState&)> rebuild_menus;
};

void register_commands(Bridge& bridge, CommandServices& services);

// A session token is 1 to 512 bytes.
bool is_session_token(const std::string& token);

platform::PrivacyPanel privacy_panel_for(const std::string& kind);

struct ThemeChoice {
  platform::Rgb background;
  std::optional<bool> native_dark;  // nullopt: follow the desktop
};
ThemeChoice theme_choice(const std::string& theme, bool follow_system);

// Writes all bytes, creating or replacing the file; the file system's error text on failure.
std::optional<std::string> write_bytes(const std::filesystem::path& path,
                                       std::span<const std::uint8_t> bytes);

}  // namespace velmora::host::bridge
