/*
 * Reads and writes the main window's size, position and flags as a JSON document holding a "main"
 * object. Parsing keeps each valid field and leaves WindowState defaults for the rest. Serialising
 * writes every field back, so a load followed by a save produces a normalised file.
 * load_window_state and save_window_state wrap these two with the file reading and writing.
 */
#include "app/window_state.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/app_info.hpp"
#include "bridge/json.hpp"

namespace velmora::host {

namespace {

// Accepted range for sizes and coordinates, in both signs; a value beyond it counts as absent.
constexpr int kMaxDimension = 32768;

// Yields nothing when the field is missing, is not an integer (3.5 or "3" fail) or lies outside
// plus or minus kMaxDimension. The range check also keeps the cast to int from overflowing.
std::optional<int> int_field(const Json& j, const char* name) {
  const auto it = j.find(name);
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  const auto v = it->get<long long>();
  if (v < -kMaxDimension || v > kMaxDimension) return std::nullopt;
  return static_cast<int>(v);
}

// Leaves out unchanged unless the field is a JSON boolean; 1 or "true" do not count.
void bool_field(const Json& j, const char* name, bool& out) {
  const auto it = j.find(name);
  if (it != j.end() && it->is_boolean()) out = it->get<bool>();
}

}  // namespace

std::optional<WindowState> parse_window_state(const std::string& text) {
  // The third argument turns off exceptions, so malformed text gives a discarded value instead of
  // a throw.
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  const auto main = doc.find("main");
  if (main == doc.end() || !main->is_object()) return std::nullopt;
  WindowState s;
  // Width 500 becomes 980 (kMinWidth). Width 0, -5 or 40000 leaves the default of 1280.
  if (const auto w = int_field(*main, "width"); w && *w > 0) s.width = std::max(*w, kMinWidth);
  if (const auto h = int_field(*main, "height"); h && *h > 0) s.height = std::max(*h, kMinHeight);
  const auto x = int_field(*main, "x");
  const auto y = int_field(*main, "y");
  if (x && y) {  // half a position is no position
    s.x = x;
    s.y = y;
  }
  bool_field(*main, "maximized", s.maximized);
  bool_field(*main, "visible", s.visible);
  bool_field(*main, "decorated", s.decorated);
  bool_field(*main, "fullscreen", s.fullscreen);
  return s;
}

std::string serialise_window_state(const WindowState& s) {
  Json main = Json::object();
  main["width"] = s.width;
  main["height"] = s.height;
  // The position is written only as a pair, matching what parsing accepts.
  if (s.x && s.y) {
    main["x"] = *s.x;
    main["y"] = *s.y;
  }
  main["maximized"] = s.maximized;
  main["visible"] = s.visible;
  main["decorated"] = s.decorated;
  main["fullscreen"] = s.fullscreen;
  Json doc = Json::object();
  doc["main"] = main;
  // The output is indented by two spaces and ends with a newline.
  return doc.dump(2) + "\n";
}

std::filesystem::path window_state_file(const std::filesystem::path& config_dir) {
  return config_dir / std::string(kIdentifier) / ".window-state.json";
}

std::optional<WindowState> load_window_state(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing or unreadable file yields nothing, the same as bad content.
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return parse_window_state(text);
}

std::optional<std::string> save_window_state(const std::filesystem::path& file,
                                             const WindowState& state) {
  std::error_code ec;
  // Creating the folder first lets the first save work when no configuration folder exists yet; a
  // folder that already exists is not an error.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return ec.message();
  auto tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << serialise_window_state(state);
    out.flush();
    if (!out) return "cannot write " + tmp.string();
  }
  // std::filesystem::rename replaces an existing regular file at the target.
  std::filesystem::rename(tmp, file, ec);
  if (ec) return ec.message();
  return std::nullopt;
}

}  // namespace velmora::host
