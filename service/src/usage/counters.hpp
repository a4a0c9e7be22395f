#pragma once

#include <map>
#include <string>

#include "db/database.hpp"

// Usage events are not stored, only counted per channel, name and UTC day. The table stays
// small: at most kMaxNamesPerDay names per channel and day (the rest count as "other"), and
// days older than kKeepDays are dropped.
namespace velmora::service::usage {

inline constexpr int kMaxNamesPerDay = 100;
inline constexpr int kKeepDays = 90;

void add(db::Connection& db, const std::string& channel, const std::map<std::string, int>& counts,
         const std::string& day, const std::string& oldest_day_kept);

// For the local site and tests: every count of a channel on a day.
std::map<std::string, long long> counts_for(db::Connection& db, const std::string& channel,
                                            const std::string& day);

}  // namespace velmora::service::usage
