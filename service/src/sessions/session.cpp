/*
 * Stores, loads and reports interview sessions kept in the interview_sessions table. create
 * inserts a row in state CREATED with a new id and a random token, keeping only the token's
 * SHA-256 hex. authorise later matches a presented bearer token against that hash before load
 * reads the whole row into a Session. clock_of works out elapsed and remaining time from the live,
 * end and pause timestamps, and session_record and state_record turn a Session into the JSON the
 * client reads; save_conversation writes back only the conversation columns.
 */
#include "sessions/session.hpp"

#include <algorithm>

#include "auth/guard.hpp"
#include "http/errors.hpp"
#include "interviewer/script.hpp"
#include "util/crypto.hpp"
#include "util/ids.hpp"

namespace velmora::service::sessions {
namespace {

using nlohmann::json;

// Parses without throwing, so a malformed or empty column yields the fallback given, and a damaged
// JSON column loads as an empty object or array instead of failing the whole load.
json parse(const std::string& text, json fallback) {
  json v = json::parse(text, nullptr, false);
  return v.is_discarded() ? fallback : v;
}

// The column order here fixes the indices load reads by; adding or reordering a column means
// renumbering every r.text and r.integer call there.
constexpr const char* kColumns =
    "SELECT id, purpose, role_id, candidate_id, workspace_id, user_id, template_key,"
    " from_description, attempt, state, role_json, company_json, persona_json, client_json,"
    " duration_min, extra_min, live_at, ended_at, paused_since, paused_sec, devices_json,"
    " interviewer_json, transcript_json, scoring_json, scoring_error, rating, feedback,"
    " created_at FROM interview_sessions WHERE id = ?";

// Gives whole seconds from an ISO 8601 `from` to `to`, never negative. An unparsable `from` counts
// as 0, and so does a `to` earlier than `from`.
long long seconds_between(const std::string& from, time::TimePoint to) {
  const auto t = time::parse_iso8601(from);
  if (!t) return 0;
  return std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(to - *t).count());
}

}  // namespace

// The raw token leaves only through the returned Issued, while the row keeps its hash.
// duration_min comes from the role's durationMin, 20 when absent, and one now_iso fills both
// last_seen_at and created_at.
Issued create(db::Connection& db, const NewSession& s, const std::string& now_iso) {
  // authorise rejects any token that lacks kTokenPrefix, so every issued token carries it.
  Issued out{ids::make("ivs"), kTokenPrefix + crypto::random_token(32)};
  db.run(
      "INSERT INTO interview_sessions (id, token_hash, purpose, role_id, candidate_id,"
      " workspace_id, user_id, template_key, from_description, attempt, state, role_json,"
      " company_json, persona_json, client_json, duration_min, last_seen_at, created_at)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'CREATED', ?, ?, ?, ?, ?, ?, ?)",
      out.id, crypto::sha256_hex(out.token), s.purpose, s.role_id, s.candidate_id, s.workspace_id,
      s.user_id, s.template_key, s.from_description, s.attempt, s.role.dump(), s.company.dump(),
      s.persona.dump(), s.client.dump(), s.role.value("durationMin", 20), now_iso, now_iso);
  return out;
}

// Overwriting token_hash means an earlier token's hash no longer matches in authorise. The id is
// not checked here; an unknown id updates no row but still returns a token.
std::string reissue_token(db::Connection& db, const std::string& id) {
  const std::string token = kTokenPrefix + crypto::random_token(32);
  db.run("UPDATE interview_sessions SET token_hash = ? WHERE id = ?", crypto::sha256_hex(token),
         id);
  return token;
}

std::optional<Session> load(db::Connection& db, const std::string& id) {
  auto r = db.query(kColumns, id);
  if (!r.step()) return std::nullopt;
  Session s;
  s.id = r.text(0);
  s.purpose = r.text(1);
  s.role_id = r.optional_text(2);
  s.candidate_id = r.optional_text(3);
  s.workspace_id = r.optional_text(4);
  s.user_id = r.optional_text(5);
  s.template_key = r.optional_text(6);
  s.from_description = r.integer(7) != 0;
  s.attempt = static_cast<int>(r.integer(8));
  s.state = r.text(9);
  s.role = parse(r.text(10), json::object());
  s.company = parse(r.text(11), json::object());
  s.persona = parse(r.text(12), json::object());
  s.client = parse(r.text(13), json::object());
  s.duration_min = static_cast<int>(r.integer(14));
  s.extra_min = static_cast<int>(r.integer(15));
  s.live_at = r.optional_text(16);
  s.ended_at = r.optional_text(17);
  s.paused_since = r.optional_text(18);
  s.paused_sec = r.integer(19);
  s.devices = parse(r.text(20), json::object());
  s.interviewer = parse(r.text(21), json::object());
  s.transcript = parse(r.text(22), json::array());
  if (auto sc = r.optional_text(23)) s.scoring = parse(*sc, nullptr);
  s.scoring_error = r.optional_text(24);
  if (auto v = r.optional_integer(25)) s.rating = static_cast<int>(*v);
  s.feedback = r.optional_text(26);
  s.created_at = r.text(27);
  return s;
}

// The checks run in order: a bearer token is present, starts with kTokenPrefix and is at most 200
// bytes, then a row matches both id and hash. Each failure, a valid token of another session
// included, throws the same unauthorized error.
Session authorise(http::RequestContext& ctx, const std::string& id) {
  const auto token = auth::bearer_token(ctx.req);
  if (!token || token->rfind(kTokenPrefix, 0) != 0 || token->size() > 200) {
    throw http::unauthorized();
  }
  auto check = ctx.db.query("SELECT 1 FROM interview_sessions WHERE id = ? AND token_hash = ?", id,
                            crypto::sha256_hex(*token));
  if (!check.step()) throw http::unauthorized();
  auto s = load(ctx.db, id);
  if (!s) throw http::unauthorized();
  // last_seen_at is refreshed only inside a transaction; outside one, authorise reads without
  // writing.
  if (ctx.db.in_transaction()) {
    ctx.db.run("UPDATE interview_sessions SET last_seen_at = ? WHERE id = ?", ctx.app.now_iso(),
               id);
  }
  return *s;
}

// False when the row is missing or last_seen_at is null. The test is strict: last seen 45 s ago
// with seconds = 60 is true, 60 s ago is false.
bool seen_within(db::Connection& db, const std::string& id, time::TimePoint now, int seconds) {
  auto r = db.query("SELECT last_seen_at FROM interview_sessions WHERE id = ?", id);
  if (!r.step() || r.is_null(0)) return false;
  return seconds_between(r.text(0), now) < seconds;
}

// Elapsed time runs from live_at to the end, which is ended_at when it parses and now otherwise.
// The banked paused_sec and any open pause are taken off. Example: live 600 s ago, paused_sec 60
// and paused 30 s ago gives 510; with 20 + 5 minutes, remaining is 1500 − 510 = 990. Before
// live_at, elapsed stays 0.
ClockReading clock_of(const Session& s, time::TimePoint now) {
  ClockReading c;
  c.limit_min = s.duration_min + s.extra_min;
  // Once the session has ended, paused reads false even if paused_since is still set.
  c.paused = s.paused_since.has_value() && !s.ended();
  if (s.live_at) {
    time::TimePoint end = now;
    if (s.ended_at) {
      if (auto e = time::parse_iso8601(*s.ended_at)) end = *e;
    }
    long long elapsed = seconds_between(*s.live_at, end) - s.paused_sec;
    if (s.paused_since) elapsed -= seconds_between(*s.paused_since, end);
    c.elapsed_sec = std::max<long long>(0, elapsed);
  }
  // remaining_sec is not clamped, so it goes negative once elapsed passes the limit.
  c.remaining_sec = static_cast<long long>(c.limit_min) * 60 - c.elapsed_sec;
  return c;
}

json session_record(const Session& s, const std::string& token, const http::RequestContext& ctx) {
  const auto questions = interviewer::questions_for(s.role);
  // The llm baseUrl points back at this service, using the request's local port when it is known
  // and the configured api_port otherwise.
  const int port = ctx.req.local_port > 0 ? ctx.req.local_port : ctx.app.settings.api_port;
  json out = {
      {"sessionId", s.id},
      {"token", token},
      {"format", s.role.value("format", "AUDIO")},
      {"durationMin", s.duration_min},
      {"totalQuestions", questions.size()},
      {"llm",
       {{"baseUrl", "http://localhost:" + std::to_string(port) + "/v1/sessions/" + s.id + "/llm"},
        {"model", "velmora-interviewer"}}},
      {"persona", s.persona},
      {"role",
       {{"title", s.role.value("title", "")},
        {"kind", s.role.value("kind", "HIRING")},
        {"requireCamera", s.role.value("requireCamera", false)},
        {"requireMic", s.role.value("requireMic", false)},
        {"allowAttachments", s.role.value("allowAttachments", false)}}},
      {"company", {{"name", s.company.value("name", "")}}},
      {"state", s.state},
      {"practice", s.practice()},
  };
  // extension, roleId, candidate and documents are added only when their conditions hold, so a
  // reader must treat each as optional.
  if (s.role.value("allowExtensions", false)) {
    out["extension"] = {{"allowed", true}, {"extraMin", s.extra_min}};
  }
  if (s.role_id) out["roleId"] = *s.role_id;
  if (s.candidate_id) {
    const auto name = s.company.value("candidateName", "");
    // The name comes from the company JSON's candidateName, and only when the session has a
    // candidate_id and the name is not empty.
    if (!name.empty()) out["candidate"] = {{"name", name}};
  }
  if (s.role.contains("documentNames") && s.role["documentNames"].is_array()) {
    out["documents"] = s.role["documentNames"];
  }
  return out;
}

json state_record(const Session& s, time::TimePoint now) {
  const auto c = clock_of(s, now);
  const auto total = interviewer::questions_for(s.role).size();
  return {{"state", s.state},
          {"questionIndex", interviewer::question_number(s.interviewer, total)},
          {"totalQuestions", total},
          {"closing", interviewer::is_closed(s.interviewer)},
          {"paused", c.paused},
          {"elapsedSec", c.elapsed_sec},
          {"remainingSec", c.remaining_sec},
          {"limitMin", c.limit_min},
          {"extraMin", s.extra_min},
          // The local edition has no usage allowance that could cut an interview short.
          {"endsEarly", false}};
}

// Each turn is rebuilt from a fixed set of keys with defaults (t 0.0, speaker "candidate", empty
// text). Any other stored key, such as the question index q, is dropped, and file is copied
// through unchanged when present.
json public_transcript(const json& transcript) {
  json out = json::array();
  for (const auto& t : transcript) {
    json turn = {{"t", t.value("t", 0.0)},
                 {"speaker", t.value("speaker", "candidate")},
                 {"text", t.value("text", "")},
                 {"typed", t.value("typed", false)},
                 {"interrupted", t.value("interrupted", false)}};
    if (t.contains("file")) turn["file"] = t["file"];
    out.push_back(turn);
  }
  return out;
}

// Only interviewer_json and transcript_json are written; other in-memory changes to the Session
// are not saved by this call.
void save_conversation(db::Connection& db, const Session& s) {
  db.run("UPDATE interview_sessions SET interviewer_json = ?, transcript_json = ? WHERE id = ?",
         s.interviewer.dump(), s.transcript.dump(), s.id);
}

}  // namespace velmora::service::sessions
