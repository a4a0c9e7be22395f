#pragma once

#include <string_view>

namespace velmora::log {

enum class Level { debug, info, warn, error };

// Minimum level written; anything below is dropped. Defaults to info, or VELMORA_LOG.
void set_level(Level level);
Level level();

// One UTF-8 line on stderr: "2026-12-16T11:52:32.123Z INFO  [tag] message".
// Lines are written whole under a lock so threads never interleave mid-line.
void write(Level level, std::string_view tag, std::string_view message);

inline void debug(std::string_view tag, std::string_view m) { write(Level::debug, tag, m); }
inline void info(std::string_view tag, std::string_view m) { write(Level::info, tag, m); }
inline void warn(std::string_view tag, std::string_view m) { write(Level::warn, tag, m); }
inline void error(std::string_view tag, std::string_view m) { write(Level::error, tag, m); }

}  // namespace velmora::log
