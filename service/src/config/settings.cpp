/*
 * Builds the service Settings from built-in defaults, then environment variables, then
 * command-line arguments. Each source overwrites the one before, so a flag wins over its variable.
 * The environment lookup is passed in as a function pointer, and std::getenv is used when it is
 * null, so tests can supply their own environment. Parsing stops at the first bad value and
 * returns ParsedArgs with error set. Numbers go through parse_int with an inclusive range per
 * option, and addresses through valid_origin; the geo country is checked last, once both sources
 * have been applied.
 */
#include "config/settings.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "accounts/countries.hpp"

#ifndef VELMORA_VERSION
// Becomes latest_version when neither VELMORA_LATEST_VERSION nor --latest-version is given.
#define VELMORA_VERSION "0.0.0"
#endif

namespace velmora::service {
namespace {

// A plain function around std::getenv, so it fits the same function-pointer type as an injected
// lookup.
const char* real_getenv(const char* name) {
  return std::getenv(name);
}

// Accepts only a string that is entirely a base-10 integer within [min, max]. For 0..65535, "8080"
// passes, "8080x" leaves p short of the end, and "70000" is out of range. On failure out is left
// untouched.
bool parse_int(std::string_view s, long long min, long long max, long long& out) {
  long long v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < min || v > max) return false;
  out = v;
  return true;
}

bool valid_origin(std::string_view o) {
  return (o.rfind("http://", 0) == 0 || o.rfind("https://", 0) == 0 ||
          o.rfind("velmora-app://", 0) == 0) &&
         o.back() != '/';
}

}  // namespace

// XDG_DATA_HOME counts only when it is absolute (starts with '/'); a value like "data" is ignored
// and HOME is used. With HOME unset or empty the base is ".", giving ./.local/share/velmora.
std::filesystem::path default_data_dir(const char* (*getenv_fn)(const char*)) {
  if (getenv_fn == nullptr) getenv_fn = real_getenv;
  if (const char* xdg = getenv_fn("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    return std::filesystem::path(xdg) / "velmora";
  }
  const char* home = getenv_fn("HOME");
  return std::filesystem::path(home != nullptr && *home != '\0' ? home : ".") / ".local" / "share" /
         "velmora";
}

// The defaults in this text are literals, so a changed default in Settings needs the same change
// here.
std::string usage_text() {
  return R"(Usage: velmora-service [reset] [options]

Runs the local Velmora service: the API (/v1/) and the local web site.
"reset" deletes the local database, seeds it again and exits.

Options (environment variable in brackets):
  --port N               API port, 0 picks a free one        [VELMORA_SERVICE_PORT, 8750]
  --site-port N          local web site port, 0 picks one    [VELMORA_SITE_PORT, 8751]
  --data-dir DIR         database and signing key            [VELMORA_DATA_DIR]
                         (default $XDG_DATA_HOME/velmora)
  --site-url URL         address the web site is reached at  (default http://localhost:PORT)
  --cors-origin ORIGIN   also answer CORS for ORIGIN (tests); repeatable
  --geo-country CC       country the geo lookup answers      [VELMORA_GEO_COUNTRY, NG]
  --latest-version V     desktop version client-config names [VELMORA_LATEST_VERSION]
  --rate-limit N         sign-in and token requests per minute per address (120)
  --access-token-ttl S   access token lifetime in seconds (900)
  --device-ttl S         device sign-in request lifetime in seconds (600)
  --max-body BYTES       largest request body accepted (11534336)
  --threads N            request threads per port (24)
  --no-seed              do not add the demo accounts to a new database
  --help                 this text
)";
}

ParsedArgs parse_args(int argc, const char* const* argv, const char* (*getenv_fn)(const char*)) {
  if (getenv_fn == nullptr) getenv_fn = real_getenv;
  ParsedArgs out;
  Settings& s = out.settings;
  // Defaults that are not member initializers are set before the environment is read, so both
  // sources can overwrite them.
  s.latest_version = VELMORA_VERSION;
  s.data_dir = default_data_dir(getenv_fn);

  // Returns a copy of out with the error set; every error path is "return fail(...)", which ends
  // parsing at that argument.
  auto fail = [&](std::string msg) {
    out.error = std::move(msg);
    return out;
  };
  // Port 0 is allowed and means a free port is picked; a rejected value leaves target as it was.
  auto port_value = [&](std::string_view text, int& target) {
    long long v = 0;
    if (!parse_int(text, 0, 65535, v)) return false;
    target = static_cast<int>(v);
    return true;
  };

  // A variable that is set but empty is treated like an unset one.
  if (const char* v = getenv_fn("VELMORA_SERVICE_PORT"); v != nullptr && *v != '\0') {
    if (!port_value(v, s.api_port)) return fail("VELMORA_SERVICE_PORT is not a port number");
  }
  if (const char* v = getenv_fn("VELMORA_SITE_PORT"); v != nullptr && *v != '\0') {
    if (!port_value(v, s.site_port)) return fail("VELMORA_SITE_PORT is not a port number");
  }
  if (const char* v = getenv_fn("VELMORA_DATA_DIR"); v != nullptr && *v != '\0') s.data_dir = v;
  if (const char* v = getenv_fn("VELMORA_GEO_COUNTRY"); v != nullptr && *v != '\0') {
    s.geo_country = v;
  }
  if (const char* v = getenv_fn("VELMORA_LATEST_VERSION"); v != nullptr && *v != '\0') {
    s.latest_version = v;
  }

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as this option's value by advancing i, so the loop resumes after it;
    // an option in the last position gets nullopt.
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    long long n = 0;
    // "reset" is a command only as the first argument; anywhere else it falls through to "unknown
    // argument".
    if (arg == "reset" && i == 1) {
      out.command = Command::reset;
    } else if (arg == "--help" || arg == "-h") {
      out.command = Command::help;
    } else if (arg == "--no-seed") {
      s.seed = false;
    } else if (arg == "--port" || arg == "--site-port") {
      auto v = value();
      if (!v || !port_value(*v, arg == "--port" ? s.api_port : s.site_port)) {
        return fail(std::string(arg) + " needs a port number (0 to 65535)");
      }
    } else if (arg == "--data-dir") {
      auto v = value();
      if (!v || v->empty()) return fail("--data-dir needs a folder");
      s.data_dir = std::string(*v);
    } else if (arg == "--site-url") {
      auto v = value();
      if (!v || !valid_origin(*v))
        return fail("--site-url needs an http(s) address without a final /");
      s.site_url = std::string(*v);
    } else if (arg == "--cors-origin") {
      auto v = value();
      if (!v || !valid_origin(*v))
        return fail("--cors-origin needs an origin like http://localhost:3000");
      s.extra_cors_origins.emplace_back(*v);
    } else if (arg == "--geo-country") {
      auto v = value();
      // An empty code passes here and is then rejected by the country check after the loop.
      if (!v) return fail("--geo-country needs a country code");
      s.geo_country = std::string(*v);
    } else if (arg == "--latest-version") {
      auto v = value();
      if (!v || v->empty()) return fail("--latest-version needs a version");
      s.latest_version = std::string(*v);
    } else if (arg == "--rate-limit") {
      auto v = value();
      if (!v || !parse_int(*v, 1, 10'000'000, n))
        return fail("--rate-limit needs a positive number");
      s.rate_limit_per_minute = static_cast<int>(n);
    } else if (arg == "--access-token-ttl") {
      auto v = value();
      if (!v || !parse_int(*v, 60, 86400, n))
        return fail("--access-token-ttl needs 60 to 86400 seconds");
      s.access_token_ttl_seconds = static_cast<int>(n);
    } else if (arg == "--device-ttl") {
      auto v = value();
      if (!v || !parse_int(*v, 30, 3600, n)) return fail("--device-ttl needs 30 to 3600 seconds");
      s.device_request_ttl_seconds = static_cast<int>(n);
    } else if (arg == "--max-body") {
      auto v = value();
      // The range is 1024 bytes up to 1LL << 30, which is 1 GiB.
      if (!v || !parse_int(*v, 1024, 1LL << 30, n)) return fail("--max-body needs a size in bytes");
      s.max_body_bytes = static_cast<std::size_t>(n);
    } else if (arg == "--threads") {
      auto v = value();
      if (!v || !parse_int(*v, 1, 256, n)) return fail("--threads needs 1 to 256");
      s.threads = static_cast<int>(n);
    } else {
      return fail("unknown argument: " + std::string(arg));
    }
  }
  // Runs after the loop, so a value from VELMORA_GEO_COUNTRY, from --geo-country or the built-in
  // default is checked the same way.
  if (!countries::is_valid(s.geo_country)) {
    return fail("the geo country must be a supported ISO 3166-1 alpha-2 code");
  }
  return out;
}

}  // namespace velmora::service
