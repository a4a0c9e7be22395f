#pragma once

#include <string>
#include <vector>

#include "config/settings.hpp"
#include "db/database.hpp"
#include "http/rate_limit.hpp"
#include "util/clock.hpp"

namespace velmora::service {

// What every handler may reach: settings, the database, time, keys and shared limits.
struct AppContext {
  AppContext(Settings s, std::filesystem::path db_path, Clock c, std::string key)
      : settings(std::move(s)),
        db(std::move(db_path)),
        clock(std::move(c)),
        signing_key(std::move(key)) {}

  Settings settings;
  db::Database db;
  Clock clock;
  std::string signing_key;  // per installation, from the data folder; never logged
  http::RateLimiter limiter;
  std::string site_url;                   // the local web site's address, resolved at start
  std::vector<std::string> cors_origins;  // the app origin, the dev origin and any extra

  time::TimePoint now() const { return clock(); }
  std::string now_iso() const { return time::format_iso8601(clock()); }
  long long now_seconds() const { return time::unix_seconds(clock()); }
};

}  // namespace velmora::service
