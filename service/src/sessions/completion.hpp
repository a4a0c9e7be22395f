#pragma once

#include <string>

#include "db/database.hpp"
#include "sessions/session.hpp"

// Ending a session: the clock stops, open device gaps close, and the transcript is scored
// (ENDED -> SCORING -> SCORED, or FAILED with a reason). A session without a single answer is
// ABANDONED and not scored. For a real interview the candidate moves to NEW with the score
// and result, and the workspace gets an interview.completed activity item.
namespace velmora::service::sessions {

// Does nothing when the session has already ended. `s` is updated to the new state.
void finish(db::Connection& db, Session& s, time::TimePoint now);

// Records the required devices' state; opens or closes a gap and pauses or resumes the
// clock. Answers whether the session is now paused.
bool report_devices(db::Connection& db, Session& s, bool camera, bool mic, time::TimePoint now);

}  // namespace velmora::service::sessions
