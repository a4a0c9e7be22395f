/*
 * Wraps one AppIndicator for the tray. The constructor creates it with an extra icon theme path
 * and makes it active, and set_menu hands it a shown GtkMenu. The destructor sets it passive
 * before releasing its reference, so the icon leaves the tray.
 */
#include "platform/linux/tray_icon.hpp"

#include <libayatana-appindicator/app-indicator.h>

namespace velmora::host::platform::linux_gtk {

TrayIcon::TrayIcon(const std::string& id, const std::string& icon_name,
                   const std::string& theme_path, const std::string& tooltip)
    : indicator_(app_indicator_new_with_path(id.c_str(), icon_name.c_str(),
                                             APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                             theme_path.c_str())) {
  app_indicator_set_title(indicator_, tooltip.c_str());
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

TrayIcon::~TrayIcon() {
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
  g_object_unref(indicator_);
}

void TrayIcon::set_menu(GtkWidget* menu, GtkWidget* primary_item) {
  // The menu is shown as given, so its items are made visible first.
  gtk_widget_show_all(menu);
  app_indicator_set_menu(indicator_, GTK_MENU(menu));
  if (primary_item) app_indicator_set_secondary_activate_target(indicator_, primary_item);
}

}  // namespace velmora::host::platform::linux_gtk
