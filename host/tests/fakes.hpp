// Small recording stand-ins for the window, the page's events and the opener.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bridge/json.hpp"
#include "platform/services.hpp"
#include "platform/window.hpp"

namespace velmora::host::fakes {

// Serves as both the window list and the main window. Clearing exists makes main_window return
// null, and fronted counts bring_to_front calls.
struct RecordingWindow final : platform::Windows, platform::MainWindow {
  bool exists = true;
  int fronted = 0;
  MainWindow* main_window() override { return exists ? this : nullptr; }
  void set_title(const std::string&) override {}
  void set_background(platform::Rgb) override {}
  void set_native_dark(std::optional<bool>) override {}
  void hide() override {}
  void bring_to_front() override { ++fronted; }
};

// Keeps every emitted event name and payload in order, so tests can compare exact sequences.
struct RecordingEvents final : platform::EventSink {
  std::vector<std::pair<std::string, Json>> sent;
  void emit(std::string_view event, const Json& payload) override {
    sent.emplace_back(std::string(event), payload);
  }
};

// Records each URI and always reports a failure string.
struct RecordingOpener final : platform::Opener {
  std::vector<std::string> opened;
  std::optional<std::string> open(const std::string& uri) override {
    opened.push_back(uri);
    return std::string("no browser here");  // failures must not matter
  }
};

}  // namespace velmora::host::fakes
