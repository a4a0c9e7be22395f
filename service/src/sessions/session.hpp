#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db/database.hpp"
#include "http/router.hpp"
#include "velmora/common/time.hpp"

// Interview sessions: one candidate's attempt at a role, or a practice run. A session keeps
// its own clock (paused while a required device is off), the interviewer's state and the
// transcript, and is opened by its own bearer token, which is stored only as a hash and
// opens no other session.
namespace velmora::service::sessions {

inline constexpr const char* kTokenPrefix = "vlt_";
inline constexpr int kMaxExtraMin = 30;

struct Session {
  std::string id;
  std::string purpose;  // interview, team_practice, own_practice
  std::optional<std::string> role_id;
  std::optional<std::string> candidate_id;
  std::optional<std::string> workspace_id;
  std::optional<std::string> user_id;
  std::optional<std::string> template_key;
  bool from_description = false;
  int attempt = 1;
  std::string state;
  nlohmann::json role;     // the role as it was when the session began
  nlohmann::json company;  // name, about, logoUrl, closingMessage
  nlohmann::json persona;
  nlohmann::json client;
  int duration_min = 20;
  int extra_min = 0;
  std::optional<std::string> live_at;
  std::optional<std::string> ended_at;
  std::optional<std::string> paused_since;
  long long paused_sec = 0;
  nlohmann::json devices;      // {camera, mic, gaps: [...], open: {...}}
  nlohmann::json interviewer;  // the script's state
  nlohmann::json transcript;   // turns, with the question index `q` on answers
  std::optional<nlohmann::json> scoring;
  std::optional<std::string> scoring_error;
  std::optional<int> rating;
  std::optional<std::string> feedback;
  std::string created_at;

  bool ended() const { return state != "CREATED" && state != "LIVE"; }
  bool practice() const { return purpose != "interview"; }
};

struct NewSession {
  std::string purpose;
  std::optional<std::string> role_id;
  std::optional<std::string> candidate_id;
  std::optional<std::string> workspace_id;
  std::optional<std::string> user_id;
  std::optional<std::string> template_key;
  bool from_description = false;
  int attempt = 1;
  nlohmann::json role;
  nlohmann::json company;
  nlohmann::json persona;
  nlohmann::json client = nlohmann::json::object();
};

struct Issued {
  std::string id;
  std::string token;  // handed out once
};

Issued create(db::Connection& db, const NewSession& s, const std::string& now_iso);

// A new token for an existing session; the old one stops working (a rejoin from another
// device takes the session over).
std::string reissue_token(db::Connection& db, const std::string& id);

std::optional<Session> load(db::Connection& db, const std::string& id);

// The session named by the path whose token the request carries; 401 otherwise (a token of
// another session included). Records that the session was just seen.
Session authorise(http::RequestContext& ctx, const std::string& id);

struct ClockReading {
  long long elapsed_sec = 0;
  long long remaining_sec = 0;
  int limit_min = 0;
  bool paused = false;
};
ClockReading clock_of(const Session& s, time::TimePoint now);

// The interview session as the device check and the room read it.
nlohmann::json session_record(const Session& s, const std::string& token,
                              const http::RequestContext& ctx);

// The room's state call.
nlohmann::json state_record(const Session& s, time::TimePoint now);

// Public transcript turns (internal fields dropped).
nlohmann::json public_transcript(const nlohmann::json& transcript);

void save_conversation(db::Connection& db, const Session& s);

// Whether the session was used by some device within `seconds`.
bool seen_within(db::Connection& db, const std::string& id, time::TimePoint now, int seconds);

}  // namespace velmora::service::sessions
