// The main window as the commands see it. Main thread only.
#pragma once

#include <optional>
#include <string>

namespace velmora::host::platform {

struct Rgb {
  unsigned char r, g, b;
};

class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual void set_title(const std::string& title) = 0;
  // Background of the window and of its web view.
  virtual void set_background(Rgb colour) = 0;
  // true: dark, false: light, nullopt: follow the desktop's preference.
  virtual void set_native_dark(std::optional<bool> dark) = 0;
  virtual void hide() = 0;
  // Restore if minimised, show, focus.
  virtual void bring_to_front() = 0;
};

// The window labelled "main", when it exists.
class Windows {
 public:
  virtual ~Windows() = default;
  virtual MainWindow* main_window() = 0;
};

}  // namespace velmora::host::platform
