// The main window's saved state: `.window-state.json` in the app's configuration folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::host {

inline constexpr int kDefaultWidth = 1280, kDefaultHeight = 820;
inline constexpr int kMinWidth = 980, kMinHeight = 660;

struct WindowState {
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  std::optional<int> x, y;  // absent until the window was placed once
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
};

// The file's text for the window labelled "main". Bad or partial input yields nothing or
// the fields that were valid; sizes below the minimum are raised to it.
std::optional<WindowState> parse_window_state(const std::string& text);
std::string serialise_window_state(const WindowState& state);

// "{config}/com.velmora.app/.window-state.json".
std::filesystem::path window_state_file(const std::filesystem::path& config_dir);

std::optional<WindowState> load_window_state(const std::filesystem::path& file);
// Writes through a temporary file and a rename, so a crash never leaves half a file.
// Returns the error text on failure.
std::optional<std::string> save_window_state(const std::filesystem::path& file,
                                             const WindowState& state);

}  // namespace velmora::host
