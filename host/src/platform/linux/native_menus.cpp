/*
 * Turns the menu model into GTK widgets. fill appends one widget per item built by build_item.
 * build_menu_bar puts each menu's items in a submenu under a mnemonic title, and build_menu does
 * the same for a lone menu without shortcuts. Each item stores its id and standard action as
 * object data, and one shared activate handler reads them back to call the matching MenuHandlers
 * callback; the handlers are held by pointer, which is why they must outlive the widgets.
 */
#include "platform/linux/native_menus.hpp"

namespace velmora::host::platform::linux_gtk {

namespace {

constexpr const char* kIdKey = "velmora-menu-id";
constexpr const char* kStandardKey = "velmora-menu-standard";

void on_activate(GtkMenuItem* item, gpointer data) {
  const auto& handlers = *static_cast<const MenuHandlers*>(data);
  const auto standard =
      static_cast<menu::Standard>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kStandardKey)));
  // A standard action takes precedence, and the id is ignored even when one is set.
  if (standard != menu::Standard::none) {
    if (handlers.standard) handlers.standard(standard);
    return;
  }
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kIdKey));
  if (id && handlers.chosen) handlers.chosen(id);
}

GtkWidget* build_item(const menu::MenuItem& m, GtkAccelGroup* shortcuts,
                      const MenuHandlers& handlers) {
  using Kind = menu::MenuItem::Kind;
  if (m.kind == Kind::separator) return gtk_separator_menu_item_new();
  GtkWidget* item;
  if (m.kind == Kind::check) {
    item = gtk_check_menu_item_new_with_label(m.label.c_str());
    // Set before the handler is connected: changing the check emits "activate".
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), m.checked);
  } else {
    item = gtk_menu_item_new_with_label(m.label.c_str());
  }
  // The id is copied with g_strdup and freed with the item, so `m` may go away after building.
  g_object_set_data_full(G_OBJECT(item), kIdKey, g_strdup(m.id.c_str()), g_free);
  // The enum is packed as an int in the pointer; an item without data reads back as 0.
  g_object_set_data(G_OBJECT(item), kStandardKey, GINT_TO_POINTER(static_cast<int>(m.standard)));
  gtk_widget_set_sensitive(item, m.enabled);
  if (shortcuts && !m.accel.empty()) {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(m.accel.c_str(), &key, &mods);
    // gtk_accelerator_parse leaves key at 0 for a string it cannot parse, so such an accel is
    // dropped rather than bound.
    if (key != 0) {
      gtk_widget_add_accelerator(item, "activate", shortcuts, key, mods, GTK_ACCEL_VISIBLE);
    }
  }
  // The const_cast only fits the gpointer parameter; on_activate reads the handlers as const.
  g_signal_connect(item, "activate", G_CALLBACK(on_activate), const_cast<MenuHandlers*>(&handlers));
  return item;
}

GtkWidget* fill(GtkWidget* shell, const std::vector<menu::MenuItem>& items,
                GtkAccelGroup* shortcuts, const MenuHandlers& handlers) {
  for (const auto& m : items) {
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), build_item(m, shortcuts, handlers));
  }
  return shell;
}

}  // namespace

GtkWidget* build_menu_bar(const std::vector<menu::Menu>& menus, GtkAccelGroup* shortcuts,
                          const MenuHandlers& handlers) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& m : menus) {
    // Alt plus the first letter opens the menu from the keyboard.
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(("_" + m.title).c_str());
    GtkWidget* sub = gtk_menu_new();
    // Binding the submenu to the same group makes the visible accelerators shown on its items
    // work.
    gtk_menu_set_accel_group(GTK_MENU(sub), shortcuts);
    fill(sub, m.items, shortcuts, handlers);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), sub);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  return bar;
}

GtkWidget* build_menu(const std::vector<menu::MenuItem>& items, const MenuHandlers& handlers) {
  return fill(gtk_menu_new(), items, nullptr, handlers);
}

}  // namespace velmora::host::platform::linux_gtk
