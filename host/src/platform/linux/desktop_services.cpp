/*
 * Implements the Linux desktop services behind the platform interfaces: a native save dialog,
 * opening URIs through GIO, starting GNOME's privacy panels, an XDG autostart entry, and idle and
 * suspend inhibition. The save dialog gives its pending state to the response signal and takes it
 * back there, so ask returns at once and done runs later on the main loop. Failures come back as
 * message strings, and an empty optional means success. desktop_exec_value builds the Exec line
 * that XdgAutostart::enable writes.
 */
#include "platform/linux/desktop_services.hpp"

#include <gio/gio.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/app_info.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "velmora/common/log.hpp"

namespace velmora::host::platform::linux_gtk {

namespace {

// Keeps the dialog referenced and the caller's callback alive between ask and the response signal.
struct PendingSave {
  GObjectPtr<GtkFileChooserNative> dialog;
  std::function<void(SaveDialog::Choice)> done;
};

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back the PendingSave released in ask, so it and its dialog reference are freed when this
  // handler returns, after done has run.
  std::unique_ptr<PendingSave> pending(static_cast<PendingSave*>(data));
  SaveDialog::Choice choice = SaveDialog::Cancelled{};
  if (response == GTK_RESPONSE_ACCEPT) {
    GObjectPtr<GFile> file(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
    // The path is null for a location that has no local path, which becomes the Failed choice
    // below.
    GCharPtr path(file ? g_file_get_path(file.get()) : nullptr);
    if (path) {
      choice = std::filesystem::path(path.get());
    } else {
      choice = SaveDialog::Failed{"the chosen location is not a file on this computer"};
    }
  }
  // Disconnecting first means a later response cannot reach the PendingSave this handler is about
  // to free.
  g_signal_handlers_disconnect_by_data(dialog, data);
  pending->done(std::move(choice));
}

}  // namespace

// Does not block: done is called from on_save_response with a path, Cancelled for any response
// other than accept, or Failed.
void NativeSaveDialog::ask(const std::string& suggested_name, std::function<void(Choice)> done) {
  auto pending = std::make_unique<PendingSave>();
  pending->dialog.reset(gtk_file_chooser_native_new(
      "Save File", parent_(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
  auto* chooser = GTK_FILE_CHOOSER(pending->dialog.get());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // The Downloads folder when the desktop has one, else home: never the working directory,
  // which for a program started from a terminal could be anywhere.
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const char* folder = downloads != nullptr && g_file_test(downloads, G_FILE_TEST_IS_DIR)
                           ? downloads
                           : g_get_home_dir();
  gtk_file_chooser_set_current_folder(chooser, folder);
  gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->dialog.get()), TRUE);
  pending->done = std::move(done);
  auto* native = GTK_NATIVE_DIALOG(pending->dialog.get());
  // Ownership passes to the signal data here, and on_save_response takes it back.
  g_signal_connect(native, "response", G_CALLBACK(on_save_response), pending.release());
  gtk_native_dialog_show(native);
}

std::optional<std::string> GioOpener::open(const std::string& uri) {
  GError* raw = nullptr;
  g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw);
  GErrorPtr error(raw);
  // An error yields its message; success yields nullopt.
  if (error) return std::string(error->message);
  return std::nullopt;
}

void GnomePrivacySettings::open(PrivacyPanel panel) {
  GCharPtr program(g_find_program_in_path("gnome-control-center"));
  if (!program) return;  // other desktops have no such panels
  const char* name = panel == PrivacyPanel::camera     ? "camera"
                     : panel == PrivacyPanel::location ? "location"
                                                       : "microphone";
  // The panel name is given to gnome-control-center as its single argument.
  char* argv[] = {program.get(), const_cast<char*>(name), nullptr};
  GError* raw = nullptr;
  g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &raw);
  GErrorPtr error(raw);
  if (error) velmora::log::warn("privacy", std::string("cannot open settings: ") + error->message);
}

namespace {

std::filesystem::path autostart_file() {
  return std::filesystem::path(g_get_user_config_dir()) / "autostart" /
         (std::string(kIdentifier) + ".desktop");
}

}  // namespace

// Example: a"b% first becomes "a\"b%", then the backslash is doubled and the percent sign is
// doubled, giving "a\\"b%%".
std::string desktop_exec_value(const std::string& path) {
  // Inside a quoted argument `"`, `` ` ``, `$` and `\` take a backslash; the value is then
  // a desktop-entry string, where a backslash is itself written twice.
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (const char c : quoted) {
    if (c == '\\') value += '\\';
    if (c == '%') value += '%';  // field codes
    value += c;
  }
  return value;
}

std::optional<std::string> XdgAutostart::enable() {
  const auto file = autostart_file();
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return ec.message();
  // trunc replaces an older entry, so enabling twice leaves one current file.
  std::ofstream out(file, std::ios::trunc);
  out << "[Desktop Entry]\nType=Application\nName=" << kProductName << "\nComment=" << kDescription
      << "\nExec=" << desktop_exec_value(executable_)
      << "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  // A failed write shows up only after the flush, in the stream state checked next.
  out.flush();
  if (!out) return "cannot write " + file.string();
  return std::nullopt;
}

std::optional<std::string> XdgAutostart::disable() {
  std::error_code ec;
  // A missing file is not an error, so disabling when already disabled succeeds.
  std::filesystem::remove(autostart_file(), ec);
  if (ec) return ec.message();
  return std::nullopt;
}

std::variant<bool, std::string> XdgAutostart::is_enabled() {
  std::error_code ec;
  const bool exists = std::filesystem::exists(autostart_file(), ec);
  if (ec) return ec.message();
  return exists;
}

namespace {

// Holds a reference on the application so that uninhibit still has a valid object when the request
// is destroyed; copying is deleted so the cookie is released once.
class InhibitRequest final : public KeepAwakeRequest {
 public:
  InhibitRequest(GtkApplication* app, guint cookie) : app_(app), cookie_(cookie) {
    g_object_ref(app_);
  }
  ~InhibitRequest() override {
    gtk_application_uninhibit(app_, cookie_);
    g_object_unref(app_);
  }
  InhibitRequest(const InhibitRequest&) = delete;
  InhibitRequest& operator=(const InhibitRequest&) = delete;

 private:
  GtkApplication* app_;
  guint cookie_;
};

}  // namespace

std::unique_ptr<KeepAwakeRequest> GtkPowerControl::keep_awake() {
  const auto flags = static_cast<GtkApplicationInhibitFlags>(GTK_APPLICATION_INHIBIT_IDLE |
                                                             GTK_APPLICATION_INHIBIT_SUSPEND);
  const guint cookie = gtk_application_inhibit(app_, window_(), flags, "Interview in progress");
  // A cookie of 0 means the session refused, and the caller then gets no request to hold.
  if (cookie == 0) {
    velmora::log::warn("power", "the session refused to stay awake");
    return nullptr;
  }
  return std::make_unique<InhibitRequest>(app_, cookie);
}

}  // namespace velmora::host::platform::linux_gtk
