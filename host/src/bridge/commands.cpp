/*
 * Registers every command the page can call, grouped by area, each with its argument rules and a
 * handler built on the shared CommandServices. Quick work answers at once on the main thread.
 * Token, engine and autostart work goes through blocking handlers, and save_file splits its work
 * between the main-thread dialog and a runner thread. Handlers capture the services by reference,
 * so the services must outlive the bridge. The helpers after the anonymous namespace hold the
 * small decisions (token size, privacy panel, theme colours) and the raw file write.
 */
#include "bridge/commands.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <variant>
#include <vector>

#include "app/origin.hpp"
#include "engine/engine_status.hpp"

namespace velmora::host::bridge {

namespace {

// Turns an errno value into its standard message text.
std::string errno_text(int err) {
  return std::error_code(err, std::generic_category()).message();
}

// An error becomes a failure; otherwise the result is a success carrying value, which is null
// unless one is given. For example, from_error(nullopt, true) answers true.
CommandResult from_error(const std::optional<std::string>& error, Json value = nullptr) {
  return error ? CommandResult::failure(*error) : CommandResult::success(std::move(value));
}

void add_app_commands(Bridge& bridge, CommandServices& s) {
  // info is copied into the lambda when the command is registered, so every later call answers
  // with that copy.
  bridge.add("app_info", {}, immediate([info = s.info](const Json&) {
               return CommandResult::success(to_json(info));
             }));

  bridge.add("set_theme", {{"theme", ArgType::string}, {"followSystem", ArgType::boolean}},
             immediate([&s](const Json& args) {
               platform::MainWindow* window = s.windows.main_window();
               // With no main window the theme change is skipped but still reported as a success.
               if (window == nullptr) return CommandResult::success();
               const auto choice =
                   theme_choice(args["theme"].get<std::string>(), args["followSystem"].get<bool>());
               window->set_background(choice.background);
               window->set_native_dark(choice.native_dark);
               return CommandResult::success();
             }));

  bridge.add("open_privacy_settings", {{"kind", ArgType::string}},
             immediate([&s](const Json& args) {
               // An unrecognised kind falls back to the microphone panel through
               // privacy_panel_for.
               s.privacy.open(privacy_panel_for(args["kind"].get<std::string>()));
               return CommandResult::success();
             }));

  bridge.add("set_menu_state", {{"patch", ArgType::object}}, immediate([&s](const Json& args) {
               auto parsed = menu::parse_menu_patch(args["patch"]);
               if (auto* error = std::get_if<std::string>(&parsed)) {
                 return CommandResult::failure("command set_menu_state: " + *error);
               }
               const auto& patch = std::get<menu::MenuPatch>(parsed);
               // The patch is applied under the lock, and a copy of the whole menu state leaves
               // it, so the menus are rebuilt without holding the lock.
               const auto state = s.state.menu.with([&](menu::MenuState& m) {
                 menu::apply(m, patch);
                 return m;
               });
               if (patch.inCall) {
                 // One request while a call is on, none otherwise; a repeated true keeps it.
                 const bool in_call = *patch.inCall;
                 s.state.keep_awake.with([&](auto& request) {
                   if (in_call && !request) request = s.power.keep_awake();
                   if (!in_call) request.reset();
                 });
               }
               // rebuild_menus may be empty; in that case the state change alone is reported as a
               // success.
               if (s.rebuild_menus) return from_error(s.rebuild_menus(state));
               return CommandResult::success();
             }));

  bridge.add("pending_link", {}, immediate([&s](const Json&) {
               auto link = s.state.pending_link.with([](auto& l) {
                 // Moving from an optional leaves it engaged, so the reset is what makes each link
                 // delivered only once.
                 auto taken = std::move(l);
                 l.reset();
                 return taken;
               });
               return CommandResult::success(link ? Json(*link) : Json(nullptr));
             }));
}

void add_save_file(Bridge& bridge, CommandServices& s) {
  bridge.add("save_file", {{"name", ArgType::string}, {"data", ArgType::bytes, kMaxSaveBytes}},
             [&s](const Json& args, Reply reply) {
               // The bytes are copied once into shared storage, so the dialog callback and the
               // writer thread share them without copying again.
               auto bytes = std::make_shared<std::vector<std::uint8_t>>();
               bytes->reserve(args["data"].size());
               for (const auto& b : args["data"]) bytes->push_back(b.get<std::uint8_t>());
               // The dialog belongs to the main thread; the write does not.
               s.save_dialog.ask(args["name"].get<std::string>(), [&s, bytes, reply](auto choice) {
                 if (std::holds_alternative<platform::SaveDialog::Cancelled>(choice)) {
                   // A cancelled dialog answers false rather than a failure, and a completed write
                   // answers true.
                   reply(CommandResult::success(false));
                 } else if (auto* failed = std::get_if<platform::SaveDialog::Failed>(&choice)) {
                   reply(CommandResult::failure(failed->error));
                 } else {
                   auto path = std::get<std::filesystem::path>(choice);
                   // The write runs on a runner thread, and its result is posted back to the main
                   // thread for the reply.
                   s.runner.run([&s, bytes, reply, path] {
                     auto error = write_bytes(path, *bytes);
                     s.main.post([reply, error] { reply(from_error(error, true)); });
                   });
                 }
               });
             });
}

void add_token_commands(Bridge& bridge, CommandServices& s) {
  // Token commands run on runner threads, so the main thread never waits on the secret store.
  bridge.add("session_token_get", {}, blocking(s.runner, s.main, [&s](const Json&) {
               auto read = s.secrets.get();
               if (read.error) return CommandResult::failure(*read.error);
               // A store with no token answers null; only a read error is a failure.
               return CommandResult::success(read.token ? Json(*read.token) : Json(nullptr));
             }));
  bridge.add("session_token_set", {{"token", ArgType::string}},
             blocking(s.runner, s.main, [&s](const Json& args) {
               const auto& token = args["token"].get_ref<const std::string&>();
               // The token is checked before anything is stored; an empty or oversized string is
               // refused.
               if (!is_session_token(token)) return CommandResult::failure("not a session token");
               return from_error(s.secrets.set(token));
             }));
  bridge.add("session_token_clear", {}, blocking(s.runner, s.main, [&s](const Json&) {
               return from_error(s.secrets.clear());
             }));
}

void add_engine_commands(Bridge& bridge, CommandServices& s) {
  // The supervisor is dereferenced at registration time, so it must exist before register_commands
  // runs.
  auto& supervisor = *s.state.engine.supervisor;
  bridge.add("engine_status", {}, immediate([&supervisor](const Json&) {
               return CommandResult::success(engine::to_json(supervisor.status()));
             }));
  bridge.add("engine_log", {}, immediate([&supervisor](const Json&) {
               return CommandResult::success(supervisor.log());
             }));
  // ensure and restart are blocking because they may wait on the engine; status and log answer at
  // once.
  bridge.add("engine_ensure", {}, blocking(s.runner, s.main, [&supervisor](const Json&) {
               return CommandResult::success(engine::to_json(supervisor.ensure()));
             }));
  bridge.add("engine_restart", {}, blocking(s.runner, s.main, [&supervisor](const Json&) {
               return CommandResult::success(engine::to_json(supervisor.restart()));
             }));
}

// Framework operations the page uses beside the commands.
void add_plugin_operations(Bridge& bridge, CommandServices& s) {
  bridge.add("plugin:window|set_title", {{"title", ArgType::string}},
             immediate([&s](const Json& args) {
               // With no main window the title is dropped but the call still succeeds.
               if (auto* window = s.windows.main_window()) {
                 window->set_title(args["title"].get<std::string>());
               }
               return CommandResult::success();
             }));
  bridge.add(
      "plugin:opener|open_url", {{"url", ArgType::string}}, immediate([&s](const Json& args) {
        const auto& url = args["url"].get_ref<const std::string&>();
        // Anything else (file:, custom schemes) could run or open local things.
        if (!is_external_address(url)) {
          return CommandResult::failure("only http, https and mailto addresses can be opened");
        }
        return from_error(s.opener.open(url));
      }));
  // The autostart operations each run on a runner thread.
  bridge.add("plugin:autostart|enable", {}, blocking(s.runner, s.main, [&s](const Json&) {
               return from_error(s.autostart.enable());
             }));
  bridge.add("plugin:autostart|disable", {}, blocking(s.runner, s.main, [&s](const Json&) {
               return from_error(s.autostart.disable());
             }));
  bridge.add("plugin:autostart|is_enabled", {}, blocking(s.runner, s.main, [&s](const Json&) {
               auto answer = s.autostart.is_enabled();
               if (auto* error = std::get_if<std::string>(&answer)) {
                 return CommandResult::failure(*error);
               }
               return CommandResult::success(std::get<bool>(answer));
             }));
}

}  // namespace

bool is_session_token(const std::string& token) {
  // For example, "" is refused, and so is any token longer than kMaxTokenBytes.
  return !token.empty() && token.size() <= kMaxTokenBytes;
}

platform::PrivacyPanel privacy_panel_for(const std::string& kind) {
  if (kind == "camera") return platform::PrivacyPanel::camera;
  if (kind == "location") return platform::PrivacyPanel::location;
  // Anything other than "camera" or "location", including "microphone", selects the microphone
  // panel.
  return platform::PrivacyPanel::microphone;
}

ThemeChoice theme_choice(const std::string& theme, bool follow_system) {
  // Only the exact string "light" counts as light; any other value gets the dark colours.
  const bool light = theme == "light";
  ThemeChoice choice;
  choice.background = light ? platform::Rgb{0xf4, 0xf5, 0xf7} : platform::Rgb{0x0f, 0x11, 0x15};
  // native_dark is set only when the system theme is not followed; otherwise ThemeChoice's own
  // default stays.
  if (!follow_system) choice.native_dark = !light;
  return choice;
}

std::optional<std::string> write_bytes(const std::filesystem::path& path,
                                       std::span<const std::uint8_t> bytes) {
  // O_CLOEXEC keeps the descriptor from being inherited by processes the host starts. The mode is
  // still reduced by the process umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno_text(errno);
  std::size_t written = 0;
  // The loop resumes after short writes and after EINTR. Empty input leaves an empty file, since
  // O_TRUNC already cleared it.
  while (written < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved before close, which may overwrite it.
      const int err = errno;
      ::close(fd);
      return errno_text(err);
    }
    written += static_cast<std::size_t>(n);
  }
  // A failing close is reported as an error too, even though every write succeeded.
  if (::close(fd) != 0) return errno_text(errno);
  return std::nullopt;
}

// The engine group dereferences the supervisor while registering, so the services must be fully
// set up before this call.
void register_commands(Bridge& bridge, CommandServices& services) {
  add_app_commands(bridge, services);
  add_save_file(bridge, services);
  add_token_commands(bridge, services);
  add_engine_commands(bridge, services);
  add_plugin_operations(bridge, services);
}

}  // namespace velmora::host::bridge
