// The Linux host: GtkApplication, the web context with the app scheme, the main window and
// the bridge, wired in start-up order.
#include "platform/host_runtime.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/app_info.hpp"
#include "app/app_state.hpp"
#include "app/asset_store.hpp"
#include "app/close_policy.hpp"
#include "app/csp.hpp"
#include "app/origin.hpp"
#include "bridge/commands.hpp"
#include "engine/engine_output.hpp"
#include "links/deep_link.hpp"
#include "menu/menu_choice.hpp"
#include "menu/menu_model.hpp"
#include "platform/linux/app_scheme.hpp"
#include "platform/linux/bridge_channel.hpp"
#include "platform/linux/desktop_services.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "platform/linux/main_thread.hpp"
#include "platform/linux/main_window.hpp"
#include "platform/linux/native_menus.hpp"
#include "platform/linux/secret_store.hpp"
#include "platform/linux/tray_icon.hpp"
#include "platform/linux/url_scheme.hpp"
#include "platform/linux/web_policy.hpp"
#include "velmora/common/log.hpp"

namespace velmora::host::platform {

namespace {

using namespace linux_gtk;

// Returns an empty string when /proc/self/exe cannot be read.
std::string executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

// Everything the running host owns, destroyed in reverse order of creation.
class LinuxHost final : public Windows {
 public:
  // The autostart entry records this executable's own path.
  LinuxHost(HostSetup setup, bool automation, bool mock_capture)
      : setup_(std::move(setup)),
        automation_(automation),
        mock_capture_(mock_capture),
        autostart_(executable_path()) {}

  int run(int argc, char** argv);
  MainWindow* main_window() override { return window_.get(); }

 private:
  // These trampolines rely on the host outliving g_application_run, since each signal passes this
  // as its user data.
  static void on_startup(GApplication*, gpointer self) { static_cast<LinuxHost*>(self)->startup(); }
  static void on_activate(GApplication*, gpointer self) {
    static_cast<LinuxHost*>(self)->activate();
  }
  static void on_shutdown(GApplication*, gpointer self) {
    static_cast<LinuxHost*>(self)->shutdown();
  }
  static int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self);

  void startup();
  void activate();
  void shutdown();
  bool first_start();
  void start_engine_check();
  void create_window();
  bool load_icons();
  void handle_close();
  void rebuild_menus(const menu::MenuState& state);
  void on_standard_item(menu::Standard item);
  void log_engine_status(const engine::EngineStatus& status);
#ifdef VELMORA_AUTOMATION
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
#endif

  HostSetup setup_;
  bool automation_;
  bool mock_capture_;
  // Set when start-up fails after the main loop began; run returns it in place of the loop's
  // status.
  int exit_code_ = 0;
  // Taken at construction, so the logged load time also counts GTK and WebKit start-up.
  gint64 started_at_ = g_get_monotonic_time();
  // Ensures the start page's load time is logged only for the first finished load.
  bool reported_load_ = false;

  GlibMainThread main_;
  GioOpener opener_;
  LibsecretStore secrets_;
  GnomePrivacySettings privacy_;
  XdgAutostart autostart_;
  GObjectPtr<GtkApplication> gtk_;
  std::unique_ptr<GtkPowerControl> power_;
  std::unique_ptr<NativeSaveDialog> save_dialog_;
  std::unique_ptr<AppState> state_;
  bridge::BlockingRunner runner_;
  bridge::Bridge bridge_;
  std::unique_ptr<bridge::CommandServices> services_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  std::unique_ptr<AppScheme> scheme_;
  std::unique_ptr<BridgeChannel> channel_;
  std::unique_ptr<GtkMainWindow> window_;
  MenuHandlers menu_handlers_;
  // Declared after state_, channel_ and services_, whose references it holds, so it is destroyed
  // before them.
  std::unique_ptr<menu::MenuContext> menu_context_;
  std::unique_ptr<TrayIcon> tray_;
  // Makes start_engine_check run once, whether activate or the command line reaches it first.
  bool engine_check_started_ = false;
};

int LinuxHost::run(int argc, char** argv) {
  g_set_prgname("velmora");
  g_set_application_name(std::string(kProductName).c_str());
  // Without a display GTK would abort inside start-up; end with the build failure instead.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("error while building Velmora: cannot open the display\n", stderr);
    return 1;
  }
  // One instance per user session: a second launch hands its command line (and any link in
  // it) to the running instance over D-Bus and exits.
  gtk_.reset(
      gtk_application_new(std::string(kIdentifier).c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  if (!gtk_) {
    std::fputs("error while building Velmora\n", stderr);
    return 1;
  }
  g_signal_connect(gtk_.get(), "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(gtk_.get(), "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(gtk_.get(), "shutdown", G_CALLBACK(on_shutdown), this);
  g_signal_connect(gtk_.get(), "command-line", G_CALLBACK(on_command_line), this);
  // The operating system ending the process goes through the same exit hook as quitting.
  auto quit = +[](gpointer app) -> gboolean {
    g_application_quit(G_APPLICATION(app));
    return G_SOURCE_CONTINUE;
  };
  const guint term = g_unix_signal_add(SIGTERM, quit, gtk_.get());
  const guint intr = g_unix_signal_add(SIGINT, quit, gtk_.get());
  // The host registers no options, so GApplication passes every argument through to the
  // command-line handler (test builds read --automation before this point).
  const int status = g_application_run(G_APPLICATION(gtk_.get()), argc, argv);
  // The handlers hold the application pointer, so they are removed before the host releases it.
  g_source_remove(term);
  g_source_remove(intr);
  // Example: if no icon could be loaded, exit_code_ is 1 and is returned even when the loop
  // reports 0.
  return exit_code_ != 0 ? exit_code_ : status;
}

// Runs once, in the primary instance only: a second launch just activates the first.
void LinuxHost::startup() {
  // Keeps the web view's storage and cache in app-specific folders under the user's XDG data and
  // cache directories.
  auto* data_manager = webkit_website_data_manager_new(
      "base-data-directory",
      (std::filesystem::path(g_get_user_data_dir()) / kIdentifier / "webview").c_str(),
      "base-cache-directory",
      (std::filesystem::path(g_get_user_cache_dir()) / kIdentifier / "webview").c_str(), nullptr);
  context_.reset(webkit_web_context_new_with_website_data_manager(data_manager));
  // The context holds its own reference, so the local one is dropped.
  g_object_unref(data_manager);

  // The app scheme is registered on the context before any view is created with it.
  scheme_ = std::make_unique<AppScheme>(embedded_assets(),
                                        content_security_policy(configured_csp_hosts()));
  scheme_->register_with(context_.get());
  allow_app_notifications(context_.get());

  // Returns null until the window exists, so power requests or save dialogs before then have no
  // parent window.
  auto window = [this]() -> GtkWindow* { return window_ ? window_->gtk_window() : nullptr; };
  power_ = std::make_unique<GtkPowerControl>(gtk_.get(), window);
  save_dialog_ = std::make_unique<NativeSaveDialog>(window);

  content_.reset(webkit_user_content_manager_new());
  // The content manager must exist before create_window builds the view with it, and the channel
  // is attached to that view there.
  channel_ = std::make_unique<BridgeChannel>(content_.get(), bridge_);

  // Status may arrive off the main thread; posting to main_ keeps logging and the emit on the GTK
  // thread, and emit is skipped while no channel exists.
  engine::StatusListener listener = [this](const engine::EngineStatus& status) {
    main_.post([this, status] {
      log_engine_status(status);
      if (channel_) channel_->emit("engine:status", engine::to_json(status));
    });
  };
  auto supervisor = setup_.make_supervisor(setup_.engine_address, std::move(listener));
  state_ = std::make_unique<AppState>(EngineHandle{setup_.engine_address, std::move(supervisor)});

  // The trailing empty member is rebuild_menus, filled in just below because it needs this host.
  services_ = std::make_unique<bridge::CommandServices>(
      bridge::CommandServices{*state_,
                              this_app_info(executable_path()),
                              *this,
                              secrets_,
                              *save_dialog_,
                              opener_,
                              privacy_,
                              autostart_,
                              *power_,
                              runner_,
                              main_,
                              {}});
  services_->rebuild_menus = [this](const menu::MenuState& state) -> std::optional<std::string> {
    rebuild_menus(state);
    return std::nullopt;
  };
  // Registered only after every service is in place, because commands reach them through
  // services_.
  bridge::register_commands(bridge_, *services_);

  // Quit goes through g_application_quit, so the shutdown hook runs; zoom is dropped while there
  // is no window.
  menu_context_ = std::make_unique<menu::MenuContext>(menu::MenuContext{
      *state_, *this, *channel_, opener_, services_->info.site, VELMORA_SUPPORT_URL,
      [this] { g_application_quit(G_APPLICATION(gtk_.get())); },
      [this](double factor) {
        if (window_) window_->set_zoom(factor);
      }});
  menu_handlers_.chosen = [this](const std::string& id) {
    menu::handle_menu_choice(id, *menu_context_);
  };
  menu_handlers_.standard = [this](menu::Standard item) { on_standard_item(item); };

#ifdef VELMORA_AUTOMATION
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }
#endif
}

// Entries that cannot be read or decoded are skipped; false only when none produced an image.
// Needs window_ to exist already.
bool LinuxHost::load_icons() {
  const AssetStore icons = embedded_icons();
  GList* pixbufs = nullptr;
  for (const auto& entry : icons.entries()) {
    auto bytes = icons.read(entry);
    if (!bytes) continue;
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    const bool ok = gdk_pixbuf_loader_write(loader.get(), bytes->data(), bytes->size(), nullptr) &&
                    gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    // The loader owns its image, so a reference is taken before the loader is freed at the end of
    // the iteration.
    if (pixbuf) pixbufs = g_list_append(pixbufs, g_object_ref(pixbuf));
  }
  if (pixbufs == nullptr) return false;
  window_->set_icons(pixbufs);
  // The window has been given the list, so the list and its references are released here.
  g_list_free_full(pixbufs, g_object_unref);
  return true;
}

void LinuxHost::create_window() {
  auto* settings = webkit_settings_new();
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_mediasource(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  if (automation_) {
    // Tests have no cameras or microphones; WebKit's mock devices stand in for them, unless
    // the test feeds speech through a sound server of its own.
    webkit_settings_set_enable_mock_capture_devices(settings, mock_capture_);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  }
  // The interviewer's voice plays as each sentence arrives, not from a click; WebKit's default
  // policy refuses such sound. The view only ever shows the app's own pages.
  auto* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                            "user-content-manager", content_.get(), "settings",
                                            settings, "website-policies", policies,
                                            "is-controlled-by-automation", automation_, nullptr));
  // The view holds its own references to the policies and settings, so the local ones are dropped.
  g_object_unref(policies);
  g_object_unref(settings);

  // The close callback routes the window's close button through handle_close.
  window_ = std::make_unique<GtkMainWindow>(
      gtk_.get(), view, window_state_file(g_get_user_config_dir()), [this] { handle_close(); });
  channel_->attach(view);
  install_web_policy(view, opener_);

  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer self) {
                     auto& host = *static_cast<LinuxHost*>(self);
                     if (event != WEBKIT_LOAD_FINISHED || host.reported_load_) return;
                     host.reported_load_ = true;
                     // Monotonic time is in microseconds; for example 1250000 µs becomes 1250 ms.
                     const auto ms = (g_get_monotonic_time() - host.started_at_) / 1000.0;
                     velmora::log::info("window", "start page loaded in " + std::to_string(ms) +
                                                      " ms: " + webkit_web_view_get_uri(v));
                   }),
                   this);
  g_signal_connect(view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                  gpointer) -> gboolean {
                     velmora::log::warn("window",
                                        std::string("load failed: ") + uri + ": " + error->message);
                     // FALSE lets other handlers and WebKit's default handling of the failure run
                     // after the log line.
                     return FALSE;
                   }),
                   nullptr);
  if (automation_) {
    // The driver ends its session by closing the page; that ends a test build.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer app) {
                       g_application_quit(G_APPLICATION(app));
                     }),
                     gtk_.get());
  }
}

// Window, menus, tray and the link handler, once, in the primary instance.
bool LinuxHost::first_start() {
  // An icon failure ends start-up with exit code 1 and quits the loop; callers then skip the
  // engine check.
  create_window();
  if (!load_icons()) {
    std::fputs("app icon\n", stderr);
    exit_code_ = 1;
    g_application_quit(G_APPLICATION(gtk_.get()));
    return false;
  }
  const auto menu_state = state_->menu.get();
  const auto icons = embedded_icons();
  // The 128-pixel icon is written with the link handler entry; without it an empty span is passed.
  const auto* icon_entry = icons.find("/128x128.png");
  const auto icon = icon_entry ? icons.read(*icon_entry) : std::nullopt;
  const std::filesystem::path data_dir = g_get_user_data_dir();
  // The scheme's handler entry and the icon the tray names; failures only cost the links.
  register_url_scheme(
      data_dir, executable_path(),
      icon ? std::span<const std::uint8_t>(*icon) : std::span<const std::uint8_t>());
  tray_ = std::make_unique<TrayIcon>(std::string(kIdentifier), std::string(kIdentifier),
                                     (data_dir / "icons").string(), std::string(kProductName));
  // Called after both the window and the tray exist, so both receive menus for the current state.
  rebuild_menus(menu_state);
  // The page loads before the window is shown.
  webkit_web_view_load_uri(window_->view(), start_page().c_str());
  window_->show();
  return true;
}

// The result is not used: the page learns the outcome from engine:status and its calls.
void LinuxHost::start_engine_check() {
  if (engine_check_started_) return;
  engine_check_started_ = true;
  auto supervisor = state_->engine.supervisor;
  // The check runs on the blocking runner so that ensure cannot hold up the GTK main loop.
  runner_.run([supervisor] { supervisor->ensure(); });
}

void LinuxHost::activate() {
  // Later activations only raise the existing window.
  if (window_) {
    window_->bring_to_front();
    return;
  }
  if (first_start()) start_engine_check();
}

// The primary instance's own command line, and every later launch's, forwarded over D-Bus.
int LinuxHost::on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self) {
  auto& host = *static_cast<LinuxHost*>(self);
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(line, &argc);
  std::vector<std::string> args;
  // Index 0 is the program name and is skipped.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  g_strfreev(argv);

  const bool first = !host.window_;
  if (first) {
    // Returning 1 becomes this launch's exit status; first_start has already asked the loop to
    // quit.
    if (!host.first_start()) return 1;
  } else {
    // A second launch always brings the window back, link or not.
    host.window_->bring_to_front();
  }
  // The link is handled after the window and channel exist, since the link context uses both.
  if (auto link = links::first_link_argument(args)) {
    links::LinkContext context{*host.state_, host, *host.channel_};
    links::accept_link(*link, context);
  }
  // The engine check follows any link handling so that both happen in the first launch.
  if (first) host.start_engine_check();
  return 0;
}

void LinuxHost::rebuild_menus(const menu::MenuState& state) {
  if (window_) {
    // Each rebuild makes a new accelerator group, so shortcuts from the old menu bar are not kept.
    GObjectPtr<GtkAccelGroup> shortcuts(gtk_accel_group_new());
    window_->set_menu_bar(
        build_menu_bar(menu::application_menu(state), shortcuts.get(), menu_handlers_),
        shortcuts.get());
  }
  if (tray_) {
    GtkWidget* menu = build_menu(menu::tray_menu(state), menu_handlers_);
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    // The tray menu's first item is passed as its open item; null if the menu is empty.
    GtkWidget* open = items ? GTK_WIDGET(items->data) : nullptr;
    g_list_free(items);
    tray_->set_menu(menu, open);
  }
}

// Does nothing once the window is gone, for example during shutdown.
void LinuxHost::on_standard_item(menu::Standard item) {
  if (!window_) return;
  WebKitWebView* view = window_->view();
  switch (item) {
    case menu::Standard::undo:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case menu::Standard::redo:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case menu::Standard::cut:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case menu::Standard::copy:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case menu::Standard::paste:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case menu::Standard::select_all:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case menu::Standard::toggle_full_screen:
      window_->toggle_full_screen();
      break;
    case menu::Standard::minimize:
      window_->minimize();
      break;
    case menu::Standard::maximize:
      window_->toggle_maximized();
      break;
    case menu::Standard::close_window:
      handle_close();
      break;
    case menu::Standard::none:
      break;
  }
}

void LinuxHost::handle_close() {
  // Either the page is asked to end the running interview, or the window is hidden and the process
  // keeps running.
  switch (velmora::host::on_close_requested(*state_)) {
    case CloseAction::ask_to_end_interview:
      channel_->emit("menu", "end");
      break;
    case CloseAction::hide:
      window_->hide();
      break;
  }
}

// The exit hook: stop an engine this host started, keep the window's state, and wait for
// blocking commands still running.
void LinuxHost::shutdown() {
  // The engine stops first, the window saves its state while it still exists, and blocking
  // commands finish before the tray and window are torn down.
  if (state_) state_->engine.supervisor->stop();
  if (window_) window_->save_state();
  runner_.join_all();
  tray_.reset();
  window_.reset();
  // Dropping the keep-awake request ends any inhibition while gtk_ is still alive.
  if (state_) state_->keep_awake.set(nullptr);
}

// The page shows engine trouble to the user; the log keeps it for whoever debugs a machine,
// with the engine's last words when it failed.
void LinuxHost::log_engine_status(const engine::EngineStatus& status) {
  std::string line = "voice engine " + std::string(engine::to_string(status.state));
  if (status.detail) line += ": " + *status.detail;
  if (status.state != engine::EngineState::error) {
    velmora::log::info("engine", line);
    return;
  }
  // One log line: the engine's own lines are joined with " | ".
  std::string output =
      state_ ? engine::last_lines(state_->engine.supervisor->log(), 5) : std::string();
  // Example: the output "boom\nexit" is logged as "boom | exit".
  for (std::size_t at; (at = output.find('\n')) != std::string::npos;) output.replace(at, 1, " | ");
  velmora::log::warn("engine", output.empty() ? line : line + " Last output: " + output);
}

#ifdef VELMORA_AUTOMATION
void LinuxHost::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "velmora");
  webkit_application_info_set_version(info, 1, 0, 1);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer host) -> WebKitWebView* {
                     auto& h = *static_cast<LinuxHost*>(host);
                     // The driver is given the existing view, not a new one, so tests drive the
                     // real window.
                     return h.window_ ? h.window_->view() : nullptr;
                   }),
                   self);
}
#endif

}  // namespace

int run_host(int argc, char** argv, HostSetup setup) {
  bool automation = false;
  // By default test runs use WebKit's mock devices; only the flag below switches to real ones.
  bool mock_capture = true;
#ifdef VELMORA_AUTOMATION
  // Test builds only: let WebKitWebDriver drive the window; --system-capture-devices keeps
  // the sound server's microphones instead of WebKit's mock ones (a spoken answer needs one).
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--automation") automation = true;
    if (std::string(argv[i]) == "--system-capture-devices") mock_capture = false;
  }
#endif
  // The host lives on this stack frame for the whole main loop, which the raw this in every signal
  // depends on.
  LinuxHost host(std::move(setup), automation, mock_capture);
  return host.run(argc, argv);
}

}  // namespace velmora::host::platform
