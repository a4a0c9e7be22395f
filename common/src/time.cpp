/*
 * Converts between millisecond UTC time points and ISO 8601 text. Formatting always writes UTC
 * with a trailing 'Z'. Parsing accepts a fixed date-time prefix, an optional fraction and a zone
 * suffix, and folds any offset back to UTC.
 */
#include "velmora/common/time.hpp"

#include <charconv>
#include <cstdio>

namespace velmora::time {

TimePoint now_utc() { return std::chrono::time_point_cast<std::chrono::milliseconds>(Clock::now()); }

std::string format_iso8601(TimePoint t, bool millis) {
  using namespace std::chrono;
  // Splits the time point into its calendar day and the time elapsed since that midnight.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t - day};
  char buf[40];
  if (millis) {
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), long(hms.hours().count()),
                  long(hms.minutes().count()), static_cast<long long>(hms.seconds().count()));
    std::string s(buf);
    char ms[8];
    std::snprintf(ms, sizeof ms, ".%03lld", static_cast<long long>(hms.subseconds().count()));
    // Inserts ".mmm" just before the trailing 'Z'.
    s.insert(s.size() - 1, ms);
    return s;
  }
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), long(hms.hours().count()),
                long(hms.minutes().count()), static_cast<long long>(hms.seconds().count()));
  return buf;
}

namespace {

bool read_int(std::string_view s, std::size_t pos, std::size_t len, int& out) {
  // Requires exactly len ASCII digits at pos; signs and spaces fail.
  if (pos + len > s.size()) return false;
  for (std::size_t i = pos; i < pos + len; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  std::from_chars(s.data() + pos, s.data() + pos + len, out);
  return true;
}

}  // namespace

std::optional<TimePoint> parse_iso8601(std::string_view s) {
  using namespace std::chrono;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  // The fixed prefix is 19 characters, with date and time separated by 'T', 't' or a space.
  if (!read_int(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !read_int(s, 5, 2, mo) ||
      s[7] != '-' || !read_int(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
      !read_int(s, 11, 2, h) || s[13] != ':' || !read_int(s, 14, 2, mi) || s[16] != ':' ||
      !read_int(s, 17, 2, se)) {
    return std::nullopt;
  }
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // Allowing seconds up to 60 admits a leap second. ymd.ok() rejects impossible days, such as day
  // 31 of a 30-day month.
  if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
  std::size_t pos = 19;
  int ms = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    int digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Only the first three fraction digits count and the rest are truncated, so ".12345" gives
      // 123 ms.
      if (digits < 3) ms = ms * 10 + (s[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    // Short fractions are scaled up, so ".5" becomes 500 ms.
    for (int k = digits; k < 3; ++k) ms *= 10;
  }
  int offset_min = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh = 0, om = 0;
    // The offset must be exactly "+hh:mm" or "-hh:mm", with hours up to 23 and minutes up to 59.
    if (!read_int(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !read_int(s, pos + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset_min = (s[pos] == '+' ? 1 : -1) * (oh * 60 + om);
    pos += 6;
  } else {
    return std::nullopt;
  }
  // Any character after the zone makes the whole text invalid.
  if (pos != s.size()) return std::nullopt;
  // The offset is subtracted to reach UTC: 12:00:00+01:00 becomes 11:00:00Z.
  auto t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{se} + milliseconds{ms} -
           minutes{offset_min};
  return time_point_cast<milliseconds>(t);
}

long long unix_seconds(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace velmora::time
