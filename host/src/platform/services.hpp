// What the commands need from the operating system, one small interface per service.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/json.hpp"

namespace velmora::host::platform {

// The session token in the OS credential store. Blocking: never call on the main thread.
// Errors come back as the store's own text and never contain the secret.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  struct Read {
    std::optional<std::string> token;  // nothing stored
    std::optional<std::string> error;
  };
  virtual Read get() = 0;
  virtual std::optional<std::string> set(const std::string& token) = 0;  // error text
  virtual std::optional<std::string> clear() = 0;                        // missing entry is success
};

// The native Save dialog. Main thread; `done` is called once, on the main thread.
class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  struct Cancelled {};
  struct Failed {
    std::string error;
  };
  using Choice = std::variant<Cancelled, std::filesystem::path, Failed>;
  virtual void ask(const std::string& suggested_name, std::function<void(Choice)> done) = 0;
};

// Opens an address with the default browser or mail program. Returns the error text.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual std::optional<std::string> open(const std::string& uri) = 0;
};

enum class PrivacyPanel { microphone, camera, location };

// The desktop's privacy settings; silently nothing where the desktop has none.
class PrivacySettings {
 public:
  virtual ~PrivacySettings() = default;
  virtual void open(PrivacyPanel panel) = 0;
};

// Launch at login for the current user. Blocking file work: not on the main thread.
class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual std::optional<std::string> enable() = 0;
  virtual std::optional<std::string> disable() = 0;
  virtual std::variant<bool, std::string> is_enabled() = 0;
};

// Delivers an event to every listener of the page. Main thread only.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace velmora::host::platform
