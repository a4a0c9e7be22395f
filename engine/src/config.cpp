/*
 * Builds the engine Config from environment variables, then from command-line arguments. Both
 * sources go through the same apply() function, keyed by option name, so each value is checked the
 * same way whichever source it comes from. kSettings links each environment variable to its option
 * and drives both the environment scan and the usage text. The transcription key is read from the
 * environment alone. A worker count of zero is resolved to the core count once all sources have
 * been applied.
 */
#include "config.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "llm/base_url.hpp"

namespace velmora::engine {
namespace {

// The whole text must be a number inside lo..hi: "12a", "" and " 5" fail because from_chars stops
// early or finds nothing, and "-1" fails the lower bound of zero.
std::optional<long long> parse_int(std::string_view s, long long lo, long long hi) {
  long long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

// "scheme://host[:port]" and nothing more: what browsers send in an Origin header.
bool is_origin(std::string_view o) {
  const auto sep = o.find("://");
  if (sep == std::string_view::npos || sep == 0 || sep + 3 >= o.size()) return false;
  return std::all_of(o.begin(), o.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == ':' || ch == '/' || ch == '.' || ch == '-' || ch == '[' || ch == ']';
  }) && o.find('/', sep + 3) == std::string_view::npos;
}

// One row per option: the environment variable read for it, the command-line spelling and its help
// line.
struct Setting {
  const char* env;
  const char* option;
  const char* help;
};

constexpr Setting kSettings[] = {
    {"VELMORA_ENGINE_HOST", "--host", "address to listen on (default localhost)"},
    {"VELMORA_ENGINE_PORT", "--port", "port to listen on (default 12393; 0 = any free port)"},
    {"VELMORA_ENGINE_ASR_MODEL", "--asr-model", "PocketSphinx model directory"},
    {"VELMORA_ENGINE_WORKERS", "--workers", "recognition/synthesis threads (default: cores)"},
    {"VELMORA_ENGINE_CHAT_WORKERS", "--chat-workers", "concurrent chat requests (default 16)"},
    {"VELMORA_ENGINE_CHAT_TIMEOUT_MS", "--chat-timeout-ms",
     "longest silence inside a chat reply (default 30000)"},
    {"VELMORA_ENGINE_TRANSCRIBE_URL", "--transcribe-url",
     "OpenAI-compatible transcription endpoint base, e.g. http://localhost:8000/v1 (default: "
     "none)"},
    {"VELMORA_ENGINE_TRANSCRIBE_MODEL", "--transcribe-model",
     "model name sent to it (default whisper-1)"},
    {"VELMORA_ENGINE_ALLOW_ORIGINS", "--allow-origin",
     "extra page origins allowed to connect, comma-separated (the app's own are always allowed)"},
};

// Applies one named setting; answers an error text, empty when fine.
std::string apply(Config& c, std::string_view option, std::string_view value) {
  // Every rejected value gives the same message, naming the option and the value as given.
  auto bad = [&] { return "invalid value for " + std::string(option) + ": " + std::string(value); };
  if (option == "--host") {
    if (value.empty()) return bad();
    c.host = value;
  } else if (option == "--port") {
    auto v = parse_int(value, 0, 65535);
    if (!v) return bad();
    c.port = static_cast<unsigned short>(*v);
  } else if (option == "--asr-model") {
    if (value.empty()) return bad();
    c.asr_model_dir = value;
  } else if (option == "--workers") {
    auto v = parse_int(value, 0, 256);
    if (!v) return bad();
    c.cpu_workers = static_cast<unsigned>(*v);
  } else if (option == "--chat-workers") {
    auto v = parse_int(value, 1, 1024);
    if (!v) return bad();
    c.io_workers = static_cast<unsigned>(*v);
  } else if (option == "--chat-timeout-ms") {
    auto v = parse_int(value, 100, 3'600'000);
    if (!v) return bad();
    c.chat_read_timeout = std::chrono::milliseconds(*v);
  } else if (option == "--transcribe-url") {
    // The URL is checked with the same parser the clients use, but the original text is stored.
    if (!parse_base_url(value)) return bad();
    c.transcribe_url = value;
  } else if (option == "--transcribe-model") {
    if (value.empty()) return bad();
    c.transcribe_model = value;
  } else if (option == "--allow-origin") {
    // Splits on commas and checks each piece; "a,b" gives "a" and then "b", after which start
    // reaches 4 and the loop ends.
    std::size_t start = 0;
    // Using <= lets a trailing comma or an empty value produce an empty piece, which is_origin
    // rejects.
    while (start <= value.size()) {
      const std::size_t comma = std::min(value.find(',', start), value.size());
      const std::string_view origin = value.substr(start, comma - start);
      if (!is_origin(origin)) return bad();
      // Origins are appended to the defaults, so the environment and the command line both add to
      // the list rather than replacing it.
      c.allowed_origins.emplace_back(origin);
      start = comma + 1;
    }
  } else {
    return "unknown option " + std::string(option);
  }
  return {};
}

}  // namespace

// Lists each table row as its option, its variable and its help line, then adds the transcription
// key, which has no option.
std::string usage() {
  std::string s =
      "usage: velmora-engine [options]\n\nOptions (and the environment variables they override):\n";
  for (const auto& st : kSettings) {
    s += "  ";
    s += st.option;
    s += " VALUE  (";
    s += st.env;
    s += ")\n      ";
    s += st.help;
    s += '\n';
  }
  s += "  VELMORA_ENGINE_TRANSCRIBE_KEY (environment only)\n      API key for the transcription "
       "endpoint\n";
  s += "  --help\n";
  return s;
}

ConfigResult load_config(const std::vector<std::string>& args) {
  Config c;
  // The default model directory is a build-time macro; the environment or the command line may
  // replace it.
  c.asr_model_dir = VELMORA_ASR_MODEL_DIR;
  for (const auto& st : kSettings) {
    // An empty variable counts as unset.
    if (const char* v = std::getenv(st.env); v != nullptr && *v != '\0') {
      if (auto err = apply(c, st.option, v); !err.empty()) {
        return {std::nullopt, std::string(st.env) + ": " + err, false};
      }
    }
  }
  // The key is taken even when empty; the transcription client then sends no Authorization header.
  if (const char* key = std::getenv("VELMORA_ENGINE_TRANSCRIBE_KEY"); key != nullptr)
    c.transcribe_key = key;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    // Help is answered as soon as it is reached, but an invalid option before it has already
    // returned an error.
    if (a == "--help" || a == "-h") return {std::nullopt, {}, true};
    std::string_view value;
    std::string_view option = a;
    // Both "--opt=value" and "--opt value" are accepted. In the second form the next argument is
    // consumed whatever it is, so "--host --help" sets the host to "--help".
    if (auto eq = a.find('='); eq != std::string_view::npos) {
      option = a.substr(0, eq);
      value = a.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return {std::nullopt, "missing value for " + std::string(a), false};
    }
    // Options are applied in order, so a later repeat overrides an earlier one, except
    // --allow-origin, which adds more origins.
    if (auto err = apply(c, option, value); !err.empty()) return {std::nullopt, err, false};
  }
  // hardware_concurrency may report 0, so at least one worker is kept.
  if (c.cpu_workers == 0) c.cpu_workers = std::max(1u, std::thread::hardware_concurrency());
  return {c, {}, false};
}

}  // namespace velmora::engine
