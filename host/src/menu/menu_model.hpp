// The application menu and the tray menu as data: what each shows, in order, for a menu
// state. The platform layer turns these into native menus; the tables live here alone.
#pragma once

#include <string>
#include <vector>

#include "menu/menu_state.hpp"

namespace velmora::host::menu {

// The platform's predefined items, with their standard labels and shortcuts.
enum class Standard {
  none,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  toggle_full_screen,
  minimize,
  maximize,
  close_window
};

struct MenuItem {
  enum class Kind { action, check, separator, standard };
  Kind kind = Kind::action;
  std::string id;     // empty for separators and standard items
  std::string label;  // the product's text, exactly
  std::string accel;  // GTK accelerator syntax ("<Control>j"); empty for none
  bool enabled = true;
  bool checked = false;  // check items only
  Standard standard = Standard::none;

  bool operator==(const MenuItem&) const = default;
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
};

// File, Edit, View, Interview, Window and Help, with only the items shown in `state`.
std::vector<Menu> application_menu(const MenuState& state);

// The tray icon's menu; it depends on `inCall` and `muted` only.
std::vector<MenuItem> tray_menu(const MenuState& state);

}  // namespace velmora::host::menu
