/*
 * Ends interview sessions and tracks the required camera and microphone while they run.
 * report_devices opens an entry for each required device that is off and closes it into a gap when
 * the device returns. It pauses the clock while any required device is off. finish settles what is
 * still open through settle_devices, scores the transcript and writes the session row. For an
 * interview with a candidate, finish then updates the candidate and logs an activity item.
 */
#include "sessions/completion.hpp"

#include "scoring/scorer.hpp"
#include "util/ids.hpp"
#include "velmora/common/log.hpp"

namespace velmora::service::sessions {
namespace {

using nlohmann::json;

// Gives the seconds from the ISO time in from to to. An unparseable from gives 0, and a negative
// span is clamped to 0.
long long wall_seconds(const std::string& from, time::TimePoint to) {
  const auto t = time::parse_iso8601(from);
  if (!t) return 0;
  return std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(to - *t).count());
}

// Closes the gaps still open and moves the paused time into the total.
void settle_devices(Session& s, time::TimePoint now) {
  // Each device still off becomes a gap measured to now, keeping the offAt it had when it went
  // off.
  if (s.devices.contains("open") && s.devices["open"].is_object()) {
    for (auto& [device, gap] : s.devices["open"].items()) {
      s.devices["gaps"].push_back({{"device", device},
                                   {"offAt", gap.value("offAt", 0LL)},
                                   {"sec", wall_seconds(gap.value("since", ""), now)}});
    }
    s.devices["open"] = json::object();
  }
  if (s.paused_since) {
    s.paused_sec += wall_seconds(*s.paused_since, now);
    s.paused_since.reset();
  }
}

std::string one_decimal(double v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

}  // namespace

bool report_devices(db::Connection& db, Session& s, bool camera, bool mic, time::TimePoint now) {
  const std::string now_iso = time::format_iso8601(now);
  if (!s.devices.contains("gaps")) s.devices["gaps"] = json::array();
  if (!s.devices.contains("open")) s.devices["open"] = json::object();
  // offAt is the session clock's elapsed seconds, while a gap's sec is wall time between since and
  // the report.
  const auto elapsed = clock_of(s, now).elapsed_sec;
  const struct {
    const char* name;
    bool required;
    bool on;
  } devices[] = {{"camera", s.role.value("requireCamera", false), camera},
                 {"mic", s.role.value("requireMic", false), mic}};
  bool off = false;
  for (const auto& d : devices) {
    // Devices the role doesn't require never open a gap or pause the clock, though their state is
    // still stored below.
    if (!d.required) continue;
    auto& open = s.devices["open"];
    if (!d.on) {
      off = true;
      // Only the first off report opens the entry, so repeated off reports keep the first since
      // and offAt.
      if (!open.contains(d.name)) open[d.name] = {{"offAt", elapsed}, {"since", now_iso}};
    } else if (open.contains(d.name)) {
      s.devices["gaps"].push_back({{"device", d.name},
                                   {"offAt", open[d.name].value("offAt", 0LL)},
                                   {"sec", wall_seconds(open[d.name].value("since", ""), now)}});
      open.erase(d.name);
    }
  }
  s.devices["camera"] = camera;
  s.devices["mic"] = mic;
  // The clock pauses while any required device is off and resumes only when none is; on resume,
  // the paused wall time is added to paused_sec.
  if (off && !s.paused_since) {
    s.paused_since = now_iso;
  } else if (!off && s.paused_since) {
    s.paused_sec += wall_seconds(*s.paused_since, now);
    s.paused_since.reset();
  }
  db.run(
      "UPDATE interview_sessions SET devices_json = ?, paused_since = ?, paused_sec = ?"
      " WHERE id = ?",
      s.devices.dump(), s.paused_since, s.paused_sec, s.id);
  return off;
}

void finish(db::Connection& db, Session& s, time::TimePoint now) {
  // An already-ended session returns before any write, so a second call changes nothing.
  if (s.ended()) return;
  const std::string now_iso = time::format_iso8601(now);
  if (!s.live_at) s.live_at = now_iso;
  // Settled before ended_at is set, so the last gaps and the pause end at the same moment.
  settle_devices(s, now);
  s.ended_at = now_iso;

  // Uses answered, so a session with any worded candidate turn is scored, even if no turn carries
  // a question index.
  if (scoring::answered(s.transcript) == 0) {
    s.state = "ABANDONED";
  } else {
    // Scoring runs in this process and takes milliseconds, so the session passes through
    // ENDED and SCORING within this one change.
    s.state = "SCORING";
    try {
      s.scoring = scoring::score(s.role, s.transcript);
      s.state = "SCORED";
    } catch (const std::exception& e) {
      log::error("scoring", "session " + s.id + ": " + e.what());
      s.state = "FAILED";
      s.scoring_error = "Scoring didn't finish.";
    }
  }
  db.run(
      "UPDATE interview_sessions SET state = ?, live_at = ?, ended_at = ?, paused_since = NULL,"
      " paused_sec = ?, devices_json = ?, scoring_json = ?, scoring_error = ? WHERE id = ?",
      s.state, s.live_at, s.ended_at, s.paused_sec, s.devices.dump(),
      s.scoring ? std::optional<std::string>(s.scoring->dump()) : std::nullopt, s.scoring_error,
      s.id);

  if (s.purpose != "interview" || !s.candidate_id) return;
  if (s.state == "ABANDONED") {
    // The candidate returns to INVITED only from IN_PROGRESS; any other status stays.
    db.run(
        "UPDATE candidates SET interview_status = 'INVITED', updated_at = ? WHERE id = ?"
        " AND interview_status = 'IN_PROGRESS'",
        now_iso, *s.candidate_id);
    return;
  }
  std::optional<double> overall;
  std::optional<std::string> result;
  if (s.scoring) {
    overall = s.scoring->value("overall", 0.0);
    // The candidate passes when overall reaches passMark (6.5 by default): 6.5 passes and 6.4
    // fails. After FAILED scoring, score and result stay null, but the candidate still becomes
    // COMPLETED.
    result = *overall >= s.role.value("passMark", 6.5) ? "PASS" : "FAIL";
  }
  db.run(
      "UPDATE candidates SET stage = 'NEW', interview_status = 'COMPLETED', completed_at = ?,"
      " score = ?, result = ?, updated_at = ? WHERE id = ?",
      now_iso, overall, result, now_iso, *s.candidate_id);
  std::string name = s.company.value("candidateName", "A candidate");
  std::string message = name + " completed the " + s.role.value("title", "") + " interview";
  // E.g. "A candidate completed the Analyst interview and scored 7.3 out of 10."; without a score
  // the message ends after "interview".
  message += overall ? " and scored " + one_decimal(*overall) + " out of 10." : ".";
  if (s.workspace_id) {
    db.run(
        "INSERT INTO activity (id, workspace_id, type, message, candidate_id, role_id, created_at)"
        " VALUES (?, ?, 'interview.completed', ?, ?, ?, ?)",
        ids::make("act"), *s.workspace_id, message, *s.candidate_id, s.role_id, now_iso);
  }
}

}  // namespace velmora::service::sessions
