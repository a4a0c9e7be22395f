/*
 * Builds and runs the single main window. The constructor creates a GtkApplicationWindow holding a
 * vertical box with the web view, restores geometry from the state file, and connects signal
 * handlers that keep state_ current while the window lives. on_configure records the normal size
 * and position, on_window_state tracks the maximised and full-screen flags, and save_state writes
 * them out along with visibility and decoration. set_menu_bar may later put a bar above the view
 * and raise the minimum height by its height. The destructor disconnects the handlers first and
 * skips widget calls once "destroy" has fired.
 */
#include "platform/linux/main_window.hpp"

#include <cstdio>
#include <string>

#include "app/app_info.hpp"
#include "velmora/common/log.hpp"

namespace velmora::host::platform::linux_gtk {

namespace {
constexpr Rgb kDarkBackground{0x0f, 0x11, 0x15};
}

GtkMainWindow::GtkMainWindow(GtkApplication* app, WebKitWebView* view,
                             std::filesystem::path state_file, std::function<void()> on_close)
    : window_(GTK_WINDOW(gtk_application_window_new(app))),
      box_(GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))),
      view_(view),
      css_(gtk_css_provider_new()),
      state_file_(std::move(state_file)),
      on_close_(std::move(on_close)) {
  // The name "main" is what the window#main selector in set_background matches; without it the
  // background rule would not apply.
  gtk_widget_set_name(GTK_WIDGET(window_), "main");
  gtk_window_set_title(window_, std::string(kProductName).c_str());
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                 GTK_STYLE_PROVIDER(css_), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Runs after css_ is attached so the rule takes effect; it also colours the web view, so both
  // match before the page paints.
  set_background(kDarkBackground);

  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  // The minimum is for the whole window; set_menu_bar later raises min_height by the bar's height.
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);

  // Restored values win over the creation size and centring.
  if (auto saved = load_window_state(state_file_)) {
    state_ = *saved;
    restored_ = true;
  }
  // state_ keeps its WindowState defaults unless the load succeeded, so this is either the
  // creation size or the saved one.
  gtk_window_set_default_size(window_, state_.width, state_.height);
  // Both coordinates must be present; a state with only one of them falls back to centring.
  if (state_.x && state_.y) {
    gtk_window_move(window_, *state_.x, *state_.y);
  } else {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  }
  gtk_window_set_decorated(window_, state_.decorated);
  if (state_.maximized) gtk_window_maximize(window_);
  if (state_.fullscreen) gtk_window_fullscreen(window_);

  // pack_end keeps the view at the bottom, so a menu bar added later with pack_start lands above
  // it.
  gtk_box_pack_end(box_, GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(box_));
  g_object_ref(window_);  // stays valid until this object goes, whoever destroys the widget
  // The unary plus turns the captureless lambda into a plain function pointer that G_CALLBACK can
  // cast.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<GtkMainWindow*>(self)->destroyed_ = true;
                   }),
                   this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
}

GtkMainWindow::~GtkMainWindow() {
  // Disconnecting first means destroying the widget below cannot run a handler on this object
  // while it is being torn down.
  g_signal_handlers_disconnect_by_data(window_, this);
  if (shortcuts_) {
    // After "destroy" the window is not touched except for the final unref, but the group's own
    // reference is still dropped.
    if (!destroyed_) gtk_window_remove_accel_group(window_, shortcuts_);
    g_object_unref(shortcuts_);
  }
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
  g_object_unref(css_);
}

gboolean GtkMainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkMainWindow*>(self)->on_close_();
  return TRUE;  // the close button never closes
}

gboolean GtkMainWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto& w = *static_cast<GtkMainWindow*>(self);
  // Size and place of the normal window; a maximised or full-screen one keeps them for
  // when it is restored.
  if (!w.state_.maximized && !w.state_.fullscreen) {
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(w.window_, &width, &height);
    gtk_window_get_position(w.window_, &x, &y);
    w.state_.width = width;
    w.state_.height = height;
    w.state_.x = x;
    w.state_.y = y;
  }
  // FALSE lets the event go on to other handlers, including GTK's own.
  return FALSE;
}

gboolean GtkMainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto& w = *static_cast<GtkMainWindow*>(self);
  // Both flags are rewritten on every event, so leaving maximised clears the flag and on_configure
  // resumes recording the size.
  w.state_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  w.state_.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

void GtkMainWindow::save_state() {
  // Visibility and decoration are read only here, at save time, because no handler tracks them.
  state_.visible = gtk_widget_get_visible(GTK_WIDGET(window_));
  state_.decorated = gtk_window_get_decorated(window_);
  if (auto error = save_window_state(state_file_, state_)) {
    velmora::log::warn("window", "cannot save the window state: " + *error);
  }
}

void GtkMainWindow::set_menu_bar(GtkWidget* bar, GtkAccelGroup* shortcuts) {
  // Once the window is destroyed nothing is attached and `bar` is left unused.
  if (destroyed_) return;
  // Destroying the old bar also removes it from box_.
  if (menu_bar_) gtk_widget_destroy(menu_bar_);
  if (shortcuts_) {
    gtk_window_remove_accel_group(window_, shortcuts_);
    g_object_unref(shortcuts_);
  }
  menu_bar_ = bar;
  // Takes its own reference, which is released when the group is replaced or in the destructor.
  shortcuts_ = shortcuts ? GTK_ACCEL_GROUP(g_object_ref(shortcuts)) : nullptr;
  if (shortcuts_) gtk_window_add_accel_group(window_, shortcuts_);
  gtk_box_pack_start(box_, bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);

  // The sizes are the web view's: the menu bar sits inside the window here, where other
  // systems draw it outside the client area. A saved size already includes it.
  int bar_height = 0;
  gtk_widget_get_preferred_height(bar, nullptr, &bar_height);
  // The same height as the current bar means the hints are already right. For example, a first bar
  // of 24 px moves bar_height_ from 0 to 24 and min_height to kMinHeight + 24.
  if (bar_height == bar_height_) return;
  bar_height_ = bar_height;
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight + bar_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  // Only a window that was not restored and is not yet realized gets a new default size, because a
  // saved size already counts the bar.
  if (!restored_ && !gtk_widget_get_realized(GTK_WIDGET(window_))) {
    gtk_window_set_default_size(window_, kDefaultWidth, kDefaultHeight + bar_height);
  }
}

void GtkMainWindow::toggle_full_screen() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // Before realization there is no GdkWindow, so the toggle goes to full screen.
  if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN)) {
    gtk_window_unfullscreen(window_);
  } else {
    gtk_window_fullscreen(window_);
  }
}

void GtkMainWindow::toggle_maximized() {
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

void GtkMainWindow::set_title(const std::string& title) {
  gtk_window_set_title(window_, title.c_str());
}

void GtkMainWindow::set_background(Rgb c) {
  char css[96];
  // The 96 bytes hold the fixed text plus six hex digits; %02x turns r=255, g=0, b=16 into
  // #ff0010.
  std::snprintf(css, sizeof css, "window#main { background-color: #%02x%02x%02x; }", c.r, c.g, c.b);
  gtk_css_provider_load_from_data(css_, css, -1, nullptr);
  // GdkRGBA channels run from 0 to 1, so each byte is divided by 255: 255 becomes 1.0 and 0 stays
  // 0.0.
  const GdkRGBA rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &rgba);
}

void GtkMainWindow::set_native_dark(std::optional<bool> dark) {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  if (dark) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", *dark ? TRUE : FALSE, nullptr);
  } else {
    // Drop the app's own choice, so the desktop's preference applies again.
    gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
  }
}

void GtkMainWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
  // State is saved after hiding, so visible is recorded as false.
  save_state();
}

void GtkMainWindow::bring_to_front() {
  // Deiconify and show come first so that present can raise a window that was minimised or hidden.
  gtk_window_deiconify(window_);
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

}  // namespace velmora::host::platform::linux_gtk
