#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::time {

using Clock = std::chrono::system_clock;
using TimePoint = std::chrono::time_point<Clock, std::chrono::milliseconds>;

TimePoint now_utc();

// "2026-12-16T11:52:32Z", or with milliseconds "2026-12-16T11:52:32.123Z".
std::string format_iso8601(TimePoint t, bool millis = false);

// Accepts the forms above and explicit offsets ("+01:00"); nullopt on anything else.
std::optional<TimePoint> parse_iso8601(std::string_view text);

// Seconds since the Unix epoch, as JWTs count them.
long long unix_seconds(TimePoint t);

}  // namespace velmora::time
