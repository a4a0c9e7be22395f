#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::service {

// Every setting is a command-line flag and, where it is shared with the other programs, an
// environment variable; a flag wins over the variable.
struct Settings {
  std::string bind_address = "127.0.0.1";
  int api_port = 8750;             // VELMORA_SERVICE_PORT, --port (0 picks a free port)
  int site_port = 8751;            // VELMORA_SITE_PORT, --site-port (0 picks a free port)
  std::filesystem::path data_dir;  // VELMORA_DATA_DIR, --data-dir
  std::string site_url;            // --site-url; empty: http://localhost:<site port>
  std::vector<std::string> extra_cors_origins;  // --cors-origin (tests)
  std::string geo_country = "NG";               // VELMORA_GEO_COUNTRY, --geo-country
  std::string latest_version;                   // VELMORA_LATEST_VERSION, --latest-version
  // Every local client shares 127.0.0.1, and one app polls 30 times a minute while waiting.
  int rate_limit_per_minute = 120;               // --rate-limit
  int access_token_ttl_seconds = 900;            // --access-token-ttl
  int device_request_ttl_seconds = 600;          // --device-ttl
  // Room for a 10 MB interview file with its multipart framing.
  std::size_t max_body_bytes = 11 * 1024 * 1024;  // --max-body
  // Each open keep-alive connection holds a thread while it idles, and a browser keeps up to
  // six per host, so there are plenty.
  int threads = 24;  // --threads
  bool seed = true;  // --no-seed
};

enum class Command { run, reset, help };

struct ParsedArgs {
  Command command = Command::run;
  Settings settings;
  std::string error;  // non-empty: the arguments were wrong
};

// Reads the environment first, then the arguments. `getenv` is injectable for tests.
ParsedArgs parse_args(int argc, const char* const* argv,
                      const char* (*getenv_fn)(const char*) = nullptr);

std::string usage_text();

// $XDG_DATA_HOME/velmora, else ~/.local/share/velmora.
std::filesystem::path default_data_dir(const char* (*getenv_fn)(const char*) = nullptr);

}  // namespace velmora::service
