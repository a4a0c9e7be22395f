// The tray icon (a StatusNotifierItem through libayatana-appindicator) and its menu.
#pragma once

#include <gtk/gtk.h>

#include <string>

typedef struct _AppIndicator AppIndicator;

namespace velmora::host::platform::linux_gtk {

class TrayIcon {
 public:
  // `icon_name` is looked up in the desktop's icon theme, and in `theme_path` first.
  TrayIcon(const std::string& id, const std::string& icon_name, const std::string& theme_path,
           const std::string& tooltip);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Replaces the tray's menu with `menu` (a new, floating GtkMenu). A middle click on the
  // icon activates `primary_item`; the left click opens the menu, as the tray host decides.
  void set_menu(GtkWidget* menu, GtkWidget* primary_item);

 private:
  AppIndicator* indicator_;
};

}  // namespace velmora::host::platform::linux_gtk
