// The one application window: the web view inside a GtkApplicationWindow, its size rules,
// background, theme preference and saved state.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>

#include "app/window_state.hpp"
#include "platform/window.hpp"

namespace velmora::host::platform::linux_gtk {

class GtkMainWindow final : public MainWindow {
 public:
  // `view` is added to the new window; `on_close` runs instead of closing.
  GtkMainWindow(GtkApplication* app, WebKitWebView* view, std::filesystem::path state_file,
                std::function<void()> on_close);
  ~GtkMainWindow() override;
  GtkMainWindow(const GtkMainWindow&) = delete;
  GtkMainWindow& operator=(const GtkMainWindow&) = delete;

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  void set_icons(GList* pixbufs) { gtk_window_set_icon_list(window_, pixbufs); }
  void show() { gtk_widget_show_all(GTK_WIDGET(window_)); }
  // Writes the window's current state to its file (errors are logged).
  void save_state();
  // Puts `bar` above the web view in place of the previous menu bar, with its shortcuts.
  void set_menu_bar(GtkWidget* bar, GtkAccelGroup* shortcuts);
  void set_zoom(double factor) { webkit_web_view_set_zoom_level(view_, factor); }
  void toggle_full_screen();
  void minimize() { gtk_window_iconify(window_); }
  void toggle_maximized();

  void set_title(const std::string& title) override;
  void set_background(Rgb colour) override;
  void set_native_dark(std::optional<bool> dark) override;
  void hide() override;
  void bring_to_front() override;

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);

  GtkWindow* window_;
  GtkBox* box_;
  WebKitWebView* view_;
  GtkWidget* menu_bar_ = nullptr;
  int bar_height_ = 0;
  bool restored_ = false;  // the size came from the saved state
  GtkAccelGroup* shortcuts_ = nullptr;
  GtkCssProvider* css_;
  std::filesystem::path state_file_;
  std::function<void()> on_close_;
  WindowState state_;
  bool destroyed_ = false;
};

}  // namespace velmora::host::platform::linux_gtk
