// Native GTK menus built from the menu model: the window's menu bar and the tray's menu.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "menu/menu_model.hpp"

namespace velmora::host::platform::linux_gtk {

struct MenuHandlers {
  std::function<void(const std::string& id)> chosen;
  std::function<void(menu::Standard)> standard;
};

// A new menu bar (floating reference) whose shortcuts go into `shortcuts`. `handlers` must
// outlive the widgets.
GtkWidget* build_menu_bar(const std::vector<menu::Menu>& menus, GtkAccelGroup* shortcuts,
                          const MenuHandlers& handlers);

// A new menu (floating reference) of `items`, without shortcuts.
GtkWidget* build_menu(const std::vector<menu::MenuItem>& items, const MenuHandlers& handlers);

}  // namespace velmora::host::platform::linux_gtk
