/*
 * Drives every registered command end to end through `Bridge::dispatch` with fakes for each
 * platform service. The fixture builds `CommandServices` from the fakes and registers the
 * commands. `call` sends a JSON request and then lets the test thread act as the main thread,
 * through `QueueMainThread`, until the reply arrives, so immediate and blocking commands are
 * tested alike. Each test then inspects the fakes or `AppState` to see the command's effects.
 */
#include "bridge/commands.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "engine/undecided_supervisor.hpp"

namespace velmora::host::bridge {
namespace {

using platform::PrivacyPanel;

// Collects posted work so the test thread plays the main thread.
class QueueMainThread final : public platform::MainThread {
 public:
  // The notify comes after the lock is released, so the woken thread can take the task at once.
  void post(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
  }
  // Runs posted work until `done` holds; the limit only guards against a hang.
  void run_until(const std::function<bool()>& done) {
    // The task runs with the lock released, so it can post further work, such as a blocking
    // command's reply, without deadlocking.
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !tasks_.empty(); })) {
        // `FAIL()` returns from `run_until`, so a hung test ends after ten seconds instead of
        // waiting forever.
        FAIL() << "nothing was posted to the main thread";
      }
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
};

// Plays both the window registry and the window. Setting `exists` to false makes `main_window`
// return null.
struct FakeWindow final : platform::Windows, platform::MainWindow {
  bool exists = true;
  std::string title;
  std::optional<platform::Rgb> background;
  // Nested optionals tell "never called" (empty) apart from "called with nullopt" (follow the
  // desktop).
  std::optional<std::optional<bool>> native_dark;
  MainWindow* main_window() override { return exists ? this : nullptr; }
  void set_title(const std::string& t) override { title = t; }
  void set_background(platform::Rgb c) override { background = c; }
  void set_native_dark(std::optional<bool> d) override { native_dark = d; }
  void hide() override {}
  void bring_to_front() override {}
};

// When `failure` is set every operation returns that text. `writes` counts each `set` call, even
// failing ones.
struct FakeSecrets final : platform::SecretStore {
  std::optional<std::string> stored;
  std::optional<std::string> failure;
  int writes = 0;
  Read get() override { return failure ? Read{std::nullopt, failure} : Read{stored, std::nullopt}; }
  std::optional<std::string> set(const std::string& token) override {
    ++writes;
    if (failure) return failure;
    stored = token;
    return std::nullopt;
  }
  std::optional<std::string> clear() override {
    if (failure) return failure;
    stored.reset();
    return std::nullopt;
  }
};

// Answers synchronously with the preset `answer`, which starts as a cancel, and records the
// suggested name.
struct FakeSaveDialog final : platform::SaveDialog {
  Choice answer = Cancelled{};
  std::string suggested;
  void ask(const std::string& name, std::function<void(Choice)> done) override {
    suggested = name;
    done(answer);
  }
};

// Records every address it is asked to open and always succeeds.
struct FakeOpener final : platform::Opener {
  std::vector<std::string> opened;
  std::optional<std::string> open(const std::string& uri) override {
    opened.push_back(uri);
    return std::nullopt;
  }
};

struct FakePrivacy final : platform::PrivacySettings {
  std::vector<PrivacyPanel> opened;
  void open(PrivacyPanel p) override { opened.push_back(p); }
};

struct FakeAutostart final : platform::Autostart {
  bool enabled = false;
  std::optional<std::string> enable() override {
    enabled = true;
    return std::nullopt;
  }
  std::optional<std::string> disable() override {
    enabled = false;
    return std::nullopt;
  }
  std::variant<bool, std::string> is_enabled() override { return enabled; }
};

struct FakePower final : platform::PowerControl {
  // Each request adds one to `live` while it exists, so `live` counts outstanding keep-awake holds
  // and `taken` counts how many were ever requested.
  struct Request final : platform::KeepAwakeRequest {
    explicit Request(int& live) : live_(live) { ++live_; }
    ~Request() override { --live_; }
    int& live_;
  };
  int live = 0;
  int taken = 0;
  std::unique_ptr<platform::KeepAwakeRequest> keep_awake() override {
    ++taken;
    return std::make_unique<Request>(live);
  }
};

class Commands : public ::testing::Test {
 protected:
  // The brace list must follow the field order of `CommandServices`. Every member it refers to is
  // declared above `services_`, so each is built before it.
  Commands()
      : address_(engine::engine_address(std::nullopt, std::nullopt)),
        state_({address_, std::make_shared<engine::UndecidedSupervisor>(address_)}),
        services_{state_,   {"1.0.1", "linux", "http://localhost:8751", false},
                  window_,  secrets_,
                  dialog_,  opener_,
                  privacy_, autostart_,
                  power_,   runner_,
                  main_,    {}} {
    register_commands(bridge_, services_);
  }
  // Blocking work captures the fakes, so it must finish before any member is destroyed.
  ~Commands() override { runner_.join_all(); }

  CommandResult call(const std::string& command, const Json& args = Json::object()) {
    Json message = {{"command", command}, {"args", args}};
    return call_raw(message.dump());
  }
  CommandResult call_raw(const std::string& message) {
    std::optional<CommandResult> out;
    bridge_.dispatch(message, [&](CommandResult r) { out = std::move(r); });
    // Replies may come synchronously or via posted tasks. Pumping until `out` is set covers both.
    main_.run_until([&] { return out.has_value(); });
    return out.value_or(CommandResult::failure("no answer"));
  }

  engine::EngineAddress address_;
  AppState state_;
  FakeWindow window_;
  FakeSecrets secrets_;
  FakeSaveDialog dialog_;
  FakeOpener opener_;
  FakePrivacy privacy_;
  FakeAutostart autostart_;
  FakePower power_;
  QueueMainThread main_;
  BlockingRunner runner_;
  CommandServices services_;
  Bridge bridge_;
};

// Thirteen app commands plus five plugin operations, eighteen names in all.
TEST_F(Commands, AllThirteenCommandsAndThePluginOperationsExist) {
  for (const char* name :
       {"app_info", "set_theme", "save_file", "session_token_get", "session_token_set",
        "session_token_clear", "open_privacy_settings", "set_menu_state", "pending_link",
        "engine_status", "engine_ensure", "engine_restart", "engine_log", "plugin:window|set_title",
        "plugin:opener|open_url", "plugin:autostart|enable", "plugin:autostart|disable",
        "plugin:autostart|is_enabled"}) {
    EXPECT_TRUE(bridge_.has(name)) << name;
  }
}

TEST_F(Commands, AppInfoIsTheRecordInFieldOrder) {
  // The exact text is compared, so the key order is part of the result.
  EXPECT_EQ(
      call("app_info").value.dump(),
      R"({"version":"1.0.1","platform":"linux","site":"http://localhost:8751","packaged":false})");
}

TEST_F(Commands, SessionTokenLengthRuleAndStore) {
  EXPECT_EQ(call("session_token_get").value, nullptr);  // nothing stored yet

  // Length is counted in bytes: 512 is the most accepted and 1 the fewest. This string is exactly
  // 512 bytes, and adding "a" makes 513.
  std::string two_byte;  // 256 × "é" = 512 bytes, though only 256 characters
  for (int i = 0; i < 256; ++i) two_byte += "\xc3\xa9";
  const struct {
    std::string token;
    bool accepted;
  } cases[] = {{std::string(512, 'a'), true},  {two_byte, true},        {"t", true},
               {std::string(513, 'a'), false}, {two_byte + "a", false}, {"", false}};
  for (const auto& c : cases) {
    secrets_.writes = 0;
    const auto r = call("session_token_set", {{"token", c.token}});
    EXPECT_EQ(r.ok, c.accepted) << c.token.size();
    if (c.accepted) {
      EXPECT_EQ(call("session_token_get").value, c.token);
    } else {
      EXPECT_EQ(r.error, "not a session token");
      // A rejected token is refused before the store is called, so `writes` stays 0.
      EXPECT_EQ(secrets_.writes, 0);  // the store is not touched
    }
  }
  EXPECT_TRUE(call("session_token_clear").ok);
  EXPECT_TRUE(call("session_token_clear").ok);  // clearing nothing is fine
  EXPECT_EQ(call("session_token_get").value, nullptr);

  // The store's own error text comes back unchanged for every session command.
  secrets_.failure = "The keyring is locked";
  for (const char* cmd : {"session_token_get", "session_token_clear"}) {
    EXPECT_EQ(call(cmd).error, "The keyring is locked") << cmd;
  }
  // "x" passes the length rule, so the store is reached and its error returned.
  EXPECT_EQ(call("session_token_set", {{"token", "x"}}).error, "The keyring is locked");
}

TEST_F(Commands, MenuStatePatchesAreValidatedAndApplied) {
  EXPECT_TRUE(call("set_menu_state", {{"patch", {{"signedIn", true}, {"zoomLevel", 3}}}}).ok);
  auto menu = state_.menu.get();
  EXPECT_TRUE(menu.signedIn);
  EXPECT_TRUE(menu.captions);  // untouched fields keep their values

  // "muted" is valid, but the invalid "inCall" rejects the whole patch.
  const auto wrong = call("set_menu_state", {{"patch", {{"muted", true}, {"inCall", "yes"}}}});
  EXPECT_EQ(wrong.error, "command set_menu_state: patch field \"inCall\" must be a boolean");
  const auto twice =
      call_raw(R"({"command":"set_menu_state","args":{"patch":{"muted":true,"muted":false}}})");
  // The duplicate is caught while parsing, before the command runs.
  EXPECT_EQ(twice.error, "malformed bridge message: field \"muted\" given twice");
  EXPECT_FALSE(state_.menu.get().muted);  // a rejected patch changes nothing
}

TEST_F(Commands, InCallHoldsExactlyOneKeepAwakeRequest) {
  call("set_menu_state", {{"patch", {{"inCall", true}}}});
  call("set_menu_state", {{"patch", {{"inCall", true}}}});
  call("set_menu_state", {{"patch", {{"muted", true}}}});
  // Repeating `inCall` true and patching another field both leave the single keep-awake hold in
  // place.
  EXPECT_EQ(power_.taken, 1);
  EXPECT_EQ(power_.live, 1);
  call("set_menu_state", {{"patch", {{"inCall", false}}}});
  // Clearing `inCall` destroys the hold.
  EXPECT_EQ(power_.live, 0);
}

TEST_F(Commands, MenuRebuildFailureIsTheRejection) {
  // `rebuild_menus` failing makes the command fail with its text.
  services_.rebuild_menus = [](const menu::MenuState&) {
    return std::optional<std::string>("menu toolkit error");
  };
  EXPECT_EQ(call("set_menu_state", {{"patch", {{"hasWorkspace", true}}}}).error,
            "menu toolkit error");
  EXPECT_TRUE(state_.menu.get().hasWorkspace);  // the state keeps the patched values
}

TEST_F(Commands, ThemeSetsBackgroundAndNativePreference) {
  call("set_theme", {{"theme", "light"}, {"followSystem", false}});
  EXPECT_EQ(window_.background->r, 0xf4);
  EXPECT_EQ(*window_.native_dark, false);
  call("set_theme", {{"theme", "dark"}, {"followSystem", true}});
  EXPECT_EQ(window_.background->r, 0x0f);
  // With `followSystem` true the native preference is reset to nullopt.
  EXPECT_EQ(*window_.native_dark, std::nullopt);  // left to the desktop
  call("set_theme", {{"theme", "sepia"}, {"followSystem", false}});
  EXPECT_EQ(window_.background->b, 0x15);
  // Sepia asks for a dark native look.
  EXPECT_EQ(*window_.native_dark, true);
  window_.exists = false;
  // With no main window the theme command still succeeds.
  EXPECT_TRUE(call("set_theme", {{"theme", "light"}, {"followSystem", false}}).ok);
}

TEST_F(Commands, PrivacyKindsMapToPanels) {
  // Unknown kinds, "webcam" and the empty string, fall back to the microphone panel.
  for (const char* kind : {"microphone", "camera", "location", "webcam", ""}) {
    call("open_privacy_settings", {{"kind", kind}});
  }
  EXPECT_EQ(privacy_.opened,
            (std::vector<PrivacyPanel>{PrivacyPanel::microphone, PrivacyPanel::camera,
                                       PrivacyPanel::location, PrivacyPanel::microphone,
                                       PrivacyPanel::microphone}));
}

TEST_F(Commands, SaveFileWritesCancelsAndReportsErrors) {
  // The process id makes the directory name distinct between concurrent test runs.
  const auto dir =
      std::filesystem::temp_directory_path() / ("velmora-save-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const Json data = Json::array({0, 1, 254, 255});

  // A cancelled dialog answers false, not an error.
  EXPECT_EQ(call("save_file", {{"name", "report.pdf"}, {"data", data}}).value, false);  // cancelled
  EXPECT_EQ(dialog_.suggested, "report.pdf");

  dialog_.answer = dir / "report.pdf";
  EXPECT_EQ(call("save_file", {{"name", "report.pdf"}, {"data", data}}).value, true);
  std::ifstream in(dir / "report.pdf", std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(written, std::string("\x00\x01\xfe\xff", 4));

  dialog_.answer = dir / "missing-folder" / "x.pdf";
  // A failed write reports the OS error text.
  EXPECT_EQ(call("save_file", {{"name", "x.pdf"}, {"data", data}}).error,
            "No such file or directory");
  dialog_.answer = platform::SaveDialog::Failed{"not a local file"};
  // A dialog failure passes its own text through.
  EXPECT_EQ(call("save_file", {{"name", "x.pdf"}, {"data", data}}).error, "not a local file");
  std::filesystem::remove_all(dir);
}

TEST_F(Commands, PendingLinkIsTakenOnce) {
  state_.pending_link.set("velmora://practice?run=7");
  // The first read takes the link, so the second finds nothing.
  EXPECT_EQ(call("pending_link").value, "velmora://practice?run=7");
  EXPECT_EQ(call("pending_link").value, nullptr);
}

TEST_F(Commands, EngineCommandsReportTheUndecidedState) {
  const std::string checking =
      R"({"state":"checking","url":"ws://localhost:12393/client-ws","owned":false})";
  // With the `UndecidedSupervisor`, status, ensure and restart all report "checking" at the
  // default address without starting anything.
  for (const char* cmd : {"engine_status", "engine_ensure", "engine_restart"}) {
    EXPECT_EQ(call(cmd).value.dump(), checking) << cmd;
  }
  EXPECT_EQ(call("engine_log").value, "");
}

TEST_F(Commands, PluginOperations) {
  call("plugin:window|set_title", {{"title", "Interview — Velmora"}});
  EXPECT_EQ(window_.title, "Interview — Velmora");

  EXPECT_TRUE(call("plugin:opener|open_url", {{"url", "https://velmora.app/help"}}).ok);
  EXPECT_TRUE(call("plugin:opener|open_url", {{"url", "mailto:support@velmora.app"}}).ok);
  // Only http, https and mailto pass. The refused addresses never reach the opener, so it saw
  // exactly two.
  for (const char* url :
       {"file:///etc/passwd", "velmora-app://localhost/index.html", "smb://x/y"}) {
    EXPECT_EQ(call("plugin:opener|open_url", {{"url", url}}).error,
              "only http, https and mailto addresses can be opened")
        << url;
  }
  EXPECT_EQ(opener_.opened.size(), 2u);

  EXPECT_EQ(call("plugin:autostart|is_enabled").value, false);
  EXPECT_TRUE(call("plugin:autostart|enable").ok);
  EXPECT_EQ(call("plugin:autostart|is_enabled").value, true);
  EXPECT_TRUE(call("plugin:autostart|disable").ok);
  EXPECT_EQ(call("plugin:autostart|is_enabled").value, false);
}

}  // namespace
}  // namespace velmora::host::bridge
