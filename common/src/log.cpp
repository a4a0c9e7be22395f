/*
 * Writes filtered, timestamped log lines to stderr. The minimum level lives in a process-wide
 * atomic, seeded once from VELMORA_LOG. Each line is formatted outside the lock, and only the
 * write and flush are serialised.
 */
#include "velmora/common/log.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "velmora/common/time.hpp"

namespace velmora::log {
namespace {

Level level_from_env() {
  const char* v = std::getenv("VELMORA_LOG");
  if (v == nullptr) return Level::info;
  const std::string s(v);
  if (s == "debug") return Level::debug;
  if (s == "warn") return Level::warn;
  if (s == "error") return Level::error;
  // Unset or unrecognised values fall back to info.
  return Level::info;
}

std::atomic<Level>& current() {
  // Initialised on first use, so the environment is read once, at the first log call or level
  // query.
  static std::atomic<Level> lvl{level_from_env()};
  return lvl;
}

std::mutex& out_mutex() {
  static std::mutex m;
  return m;
}

const char* name(Level l) {
  switch (l) {
    case Level::debug: return "DEBUG";
    // Names are padded to five characters so that tags and messages line up in one column.
    case Level::info: return "INFO ";
    case Level::warn: return "WARN ";
    case Level::error: return "ERROR";
  }
  return "INFO ";
}

}  // namespace

void set_level(Level l) { current().store(l); }
Level level() { return current().load(); }

void write(Level l, std::string_view tag, std::string_view message) {
  // Relies on the enum order debug < info < warn < error; a message is dropped when it ranks below
  // the current level.
  if (static_cast<int>(l) < static_cast<int>(current().load())) return;
  std::string line = time::format_iso8601(time::now_utc(), true);
  line += ' ';
  line += name(l);
  line += " [";
  line += tag;
  line += "] ";
  // Keep one record per line: embedded newlines would let one message forge another.
  for (char c : message) line += (c == '\n' || c == '\r') ? ' ' : c;
  line += '\n';
  std::lock_guard lock(out_mutex());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace velmora::log
