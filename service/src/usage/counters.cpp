/*
 * Adds a batch of named counts to event_counts per channel and day, after first deleting days
 * older than oldest_day_kept. A name not yet seen for that channel and day is folded into "other"
 * once the channel and day already have kMaxNamesPerDay rows, while known names keep their own
 * rows. counts_for reads a channel and day back as a map.
 */
#include "usage/counters.hpp"

namespace velmora::service::usage {

void add(db::Connection& db, const std::string& channel, const std::map<std::string, int>& counts,
         const std::string& day, const std::string& oldest_day_kept) {
  // day is compared as text, so this cutoff orders correctly only when every day is written in the
  // same sortable form.
  db.run("DELETE FROM event_counts WHERE day < ?", oldest_day_kept);
  for (const auto& [name, n] : counts) {
    std::string key = name;
    auto known = db.query("SELECT 1 FROM event_counts WHERE channel = ? AND name = ? AND day = ?",
                          channel, key, day);
    if (!known.step()) {
      auto c =
          db.query("SELECT COUNT(*) FROM event_counts WHERE channel = ? AND day = ?", channel, day);
      c.step();
      // The row count includes "other" once it exists, so a channel and day hold at most
      // kMaxNamesPerDay rows plus one.
      if (c.integer(0) >= kMaxNamesPerDay) key = "other";
    }
    // The upsert adds n to an existing row, so repeated batches and names folded into "other"
    // accumulate.
    db.run(
        "INSERT INTO event_counts (channel, name, day, count) VALUES (?, ?, ?, ?)"
        " ON CONFLICT (channel, name, day) DO UPDATE SET count = count + excluded.count",
        channel, key, day, n);
  }
}

std::map<std::string, long long> counts_for(db::Connection& db, const std::string& channel,
                                            const std::string& day) {
  std::map<std::string, long long> out;
  auto s =
      db.query("SELECT name, count FROM event_counts WHERE channel = ? AND day = ?", channel, day);
  while (s.step()) out[s.text(0)] = s.integer(1);
  return out;
}

}  // namespace velmora::service::usage
