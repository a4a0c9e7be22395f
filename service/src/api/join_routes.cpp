// Joining an interview: looking a code up, checking where the candidate is, and starting
// (or resuming) the interview session.
#include <nlohmann/json.hpp>

#include "accounts/outbox.hpp"
#include "accounts/users.hpp"
#include "api/routes.hpp"
#include "auth/guard.hpp"
#include "http/errors.hpp"
#include "http/json_body.hpp"
#include "places/places.hpp"
#include "roles/catalogue.hpp"
#include "roles/roles.hpp"
#include "sessions/session.hpp"
#include "util/crypto.hpp"
#include "util/ids.hpp"

namespace velmora::service::api {
namespace {

using nlohmann::json;
// Capture group 1 is the code, read everywhere as ctx.param(1). The /location and /sessions routes
// reuse the same prefix.
constexpr const char* kCodePath = "/v1/public/interviews/([A-Za-z0-9-]{1,24})";
// A join e-mail code works for 15 minutes, a figure the mail text also states, and is refused once
// 5 failed checks have been counted.
constexpr int kEmailCodeMinutes = 15;
constexpr int kEmailCodeAttempts = 5;
// A session used by some device within this long is "in progress" there; after it, a
// rejoin takes the session over and resumes it.
constexpr int kInProgressSeconds = 60;

// What a code resolves to: the role, the candidate when a passcode or invitation token names one,
// and personal when the code was the candidate's own passcode rather than the role code.
struct Found {
  roles::Role role;
  std::optional<roles::Candidate> candidate;  // by passcode or invitation token
  bool personal = false;
};

// Role codes are tried first, and only they use an invite token; an unknown token leaves candidate
// empty instead of failing. A code that matches no role is tried as a passcode. A code that
// normalises to empty, or a passcode whose role is gone, yields nullopt.
std::optional<Found> find(db::Connection& db, const std::string& raw_code,
                          const std::string& invite_token) {
  const std::string code = ids::normalise_user_code(raw_code);
  if (code.empty()) return std::nullopt;
  if (auto role = roles::find_role_by_code(db, code)) {
    Found f{*role, std::nullopt, false};
    if (!invite_token.empty()) {
      f.candidate = roles::find_candidate_by_invite_token(db, role->id, invite_token);
    }
    return f;
  }
  if (auto c = roles::find_candidate_by_passcode(db, code)) {
    if (auto role = roles::find_role(db, c->role_id)) return Found{*role, c, true};
  }
  return std::nullopt;
}

// Attempts that count against the candidate's allowance (abandoned ones do not).
int finished_attempts(db::Connection& db, const std::string& candidate_id) {
  auto s = db.query(
      "SELECT COUNT(*) FROM interview_sessions WHERE candidate_id = ?"
      " AND state IN ('ENDED', 'SCORING', 'SCORED', 'FAILED')",
      candidate_id);
  s.step();
  return static_cast<int>(s.integer(0));
}

bool used_up(db::Connection& db, const roles::Role& role, const std::string& candidate_id) {
  // Example: allowRetakes true with maxRetakes 2 allows 3 finished attempts. Without retakes only
  // 1 is allowed, so a single ENDED session uses the allowance up.
  const int allowed =
      1 + (role.record.value("allowRetakes", false) ? role.record.value("maxRetakes", 1) : 0);
  return finished_attempts(db, candidate_id) >= allowed;
}

// The desktop app (and its development server) may take app-only interviews; a page on any
// other origin is a browser.
bool from_app(const http::RequestContext& ctx) {
  const std::string origin = ctx.req.get_header_value("Origin");
  // A request with no Origin header counts as the app, as do the two listed origins.
  return origin.empty() || origin == "velmora-app://localhost" || origin == "http://localhost:5188";
}

// The reason the interview cannot be joined now, or "".
std::string unavailable_reason(http::RequestContext& ctx, const Found& f,
                               const std::optional<std::string>& user_email) {
  const auto& r = f.role.record;
  // The checks run in a fixed order and the first one that applies wins; for example, a paused
  // role past closesAt reports paused, not expired.
  if (f.role.status == "PAUSED") return "paused";
  if (f.role.status == "CLOSED") return "closed";
  if (r.contains("closesAt") && r["closesAt"].is_string()) {
    // A closesAt that does not parse is ignored instead of closing the role.
    const auto closes = time::parse_iso8601(r["closesAt"].get<std::string>());
    if (closes && *closes <= ctx.app.now()) return "expired";
  }
  if (!f.candidate && !r.value("acceptsLink", true)) return "invite_only";
  if (r.value("appOnly", false) && !from_app(ctx)) return "app_only";
  std::optional<roles::Candidate> who = f.candidate;
  // When the code names no candidate, the signed-in person's primary address is used to find an
  // earlier candidate row on this role, so completed can be reported for link joins too.
  if (!who && user_email) who = roles::find_candidate_by_email(ctx.db, f.role.id, *user_email);
  if (who && used_up(ctx.db, f.role, who->id)) return "completed";
  return {};
}

json public_description(http::RequestContext& ctx, const Found& f,
                        const std::optional<std::string>& user_email) {
  const auto& r = f.role.record;
  const std::string reason = unavailable_reason(ctx, f, user_email);
  json company = roles::company_record(ctx.db, f.role.workspace_id);
  // The persona and closing message are kept out of the pre-join view; the rest of the company
  // record is shown.
  company.erase("persona");
  company.erase("closingMessage");
  json shared = json::array();
  // Files shared by the team are listed by name only, and only when the code identifies a
  // candidate.
  if (f.candidate) {
    auto s = ctx.db.query(
        "SELECT name FROM attachments WHERE candidate_id = ? AND source = 'team' ORDER BY "
        "created_at",
        f.candidate->id);
    while (s.step()) shared.push_back(s.text(0));
  }
  // A personal passcode is echoed back instead of the role code, so this route never shows a
  // passcode holder the shared role code.
  json out = {
      {"code", f.personal ? *f.candidate->passcode : f.role.code},
      {"available", reason.empty()},
      {"reason", reason.empty() ? json(nullptr) : json(reason)},
      {"personal", f.personal},
      {"company", company},
      {"role",
       {{"title", r.value("title", "")},
        {"kind", r.value("kind", "HIRING")},
        {"format", r.value("format", "AUDIO")},
        {"durationMin", r.value("durationMin", 20)},
        {"closesAt", r.value("closesAt", json(nullptr))},
        {"timeZone", r.value("timeZone", "Africa/Lagos")},
        {"seniority", r.value("seniority", json(nullptr))},
        {"workMode", r.value("workMode", json(nullptr))},
        {"location", r.value("location", json(nullptr))},
        {"requireCamera", r.value("requireCamera", false)},
        {"requireMic", r.value("requireMic", false)},
        {"allowAttachments", r.value("allowAttachments", false)},
        {"appOnly", r.value("appOnly", false)},
        {"locationRequired", places::limits(r.value("locationRule", json(nullptr)))}}},
      {"sharedFiles", shared},
  };
  // invite fills the join form in advance with the details the team entered for this candidate.
  if (f.candidate) {
    out["invite"] = {{"name", f.candidate->name},
                     {"email", f.candidate->email},
                     {"phone", f.candidate->phone ? json(*f.candidate->phone) : json(nullptr)}};
  }
  return out;
}

std::optional<std::string> email_of(db::Connection& db, const std::optional<auth::Caller>& caller) {
  // Gives the signed-in person's primary address, or nullopt when the caller is anonymous or the
  // account is gone.
  if (!caller) return std::nullopt;
  if (auto u = accounts::find_user(db, caller->user_id)) return u->email;
  return std::nullopt;
}

// Anonymous lookups are limited per address; a signed-in person is never asked to prove
// they are human.
void limit_lookups(http::RequestContext& ctx, bool signed_in) {
  if (signed_in) return;
  int retry = 0;
  // Example: with 60 per minute an address gets 15 lookups; the floor of 1 keeps a very small
  // setting from blocking every lookup.
  const double per_minute = std::max(1.0, ctx.app.settings.rate_limit_per_minute / 4.0);
  if (!ctx.app.limiter.allow("code-lookup", ctx.address(), per_minute, retry)) {
    throw http::ApiError(403, "turnstile_required");
  }
}

double coordinate(const http::JsonObject& o, const char* key, double min, double max) {
  // Missing and null both answer required, and non-numbers answer type. The negated range test
  // also refuses NaN, which a plain out-of-range test would let through.
  if (!o.has(key) || o.is_null(key)) throw http::invalid_field(o.field(key), "required");
  const auto& v = o.raw().at(key);
  if (!v.is_number()) throw http::invalid_field(o.field(key), "type");
  const double d = v.get<double>();
  if (!(d >= min && d <= max)) throw http::invalid_field(o.field(key), "value");
  return d;
}

// Whether one of the account's addresses is `email`, confirmed.
bool confirmed_address(db::Connection& db, const std::string& user_id, const std::string& email) {
  // Only a confirmed address counts; an address on the account that is not yet confirmed still
  // needs a code.
  auto s = db.query(
      "SELECT 1 FROM user_emails WHERE user_id = ? AND email = ? AND verified_at IS NOT NULL",
      user_id, email);
  return s.step();
}

std::string six_digits() {
  // Four random bytes are read big-endian into v and reduced to six zero-padded digits; for
  // example, bytes 00 01 E2 40 give 123456, and a value below 100000 keeps its leading zeros. buf
  // has room for the six digits and the terminating NUL.
  const std::string b = crypto::random_bytes(4);
  unsigned long v = 0;
  for (unsigned char c : b) v = (v << 8) | c;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06lu", v % 1000000UL);
  return buf;
}

// Answers an error that must not undo what this request wrote (the code just sent, a
// counted attempt): the envelope is written and the handler returns normally.
void refuse_keeping_changes(http::RequestContext& ctx, const http::ApiError& e) {
  http::write_error(ctx.res, e, ctx.locale);
}

// Checks the e-mail code; answers false after writing the refusal.
bool email_confirmed(http::RequestContext& ctx, const std::string& user_id,
                     const std::string& email, const std::optional<std::string>& code) {
  const std::string now = ctx.app.now_iso();
  // With no code, a new one is issued. Any earlier code for this account and address is deleted so
  // only the newest works, and the reply is 400 verify_email.
  if (!code) {
    ctx.limit("join-email", std::max(1.0, ctx.app.settings.rate_limit_per_minute / 6.0));
    const std::string digits = six_digits();
    ctx.db.run("DELETE FROM join_email_codes WHERE user_id = ? AND email = ?", user_id, email);
    // The hash covers the user id as well as the digits, so the same six digits issued to another
    // account do not match this row.
    ctx.db.run(
        "INSERT INTO join_email_codes (id, user_id, email, code_hash, created_at, expires_at)"
        " VALUES (?, ?, ?, ?, ?, ?)",
        ids::make("jec"), user_id, email, crypto::sha256_hex(user_id + ":" + digits), now,
        time::format_iso8601(ctx.app.now() + std::chrono::minutes(kEmailCodeMinutes)));
    outbox::send(ctx.db, email, "join_email_code", "Your Velmora code: " + digits,
                 "Enter this code to confirm your email address and start your interview:\n\n" +
                     digits + "\n\nIt works for " + std::to_string(kEmailCodeMinutes) +
                     " minutes. If you didn't ask for it, you can ignore this email.",
                 std::nullopt, now);
    refuse_keeping_changes(ctx, http::ApiError(400, "verify_email", {{"email", email}}));
    return false;
  }
  auto s = ctx.db.query(
      "SELECT id, code_hash, attempts, expires_at FROM join_email_codes"
      " WHERE user_id = ? AND email = ? ORDER BY created_at DESC LIMIT 1",
      user_id, email);
  if (!s.step()) {
    refuse_keeping_changes(ctx, http::ApiError(400, "wrong_email_code"));
    return false;
  }
  const std::string id = s.text(0);
  // The stored expiry and now are compared as text, which orders them by time only while both use
  // the same ISO 8601 layout.
  const bool expired = s.text(3) <= now;
  const bool spent = s.integer(2) >= kEmailCodeAttempts;
  const bool match =
      crypto::constant_time_equal(s.text(1), crypto::sha256_hex(user_id + ":" + *code));
  // An expired code, a used-up allowance and a wrong code all add one attempt and give the same
  // error, so the reply does not say which. Once attempts reach 5, even the right code is refused.
  if (expired || spent || !match) {
    ctx.db.run("UPDATE join_email_codes SET attempts = attempts + 1 WHERE id = ?", id);
    refuse_keeping_changes(ctx, http::ApiError(400, "wrong_email_code"));
    return false;
  }
  // A code is deleted once used, so it cannot be replayed.
  ctx.db.run("DELETE FROM join_email_codes WHERE id = ?", id);
  // The code proves the address: when it is one of the account's, it is now confirmed.
  ctx.db.run(
      "UPDATE user_emails SET verified_at = ? WHERE user_id = ? AND email = ? AND verified_at IS "
      "NULL",
      now, user_id, email);
  return true;
}

// A string client becomes os, trimmed and cut to 40 characters; an object supplies up to four
// known text keys. A top-level appVersion overrides any appVersion inside client.
json client_of(const http::JsonObject& body) {
  json client = json::object();
  if (!body.has("client") || body.is_null("client")) return client;
  const auto& raw = body.raw().at("client");
  if (raw.is_string()) {
    client["os"] = http::trim(raw.get<std::string>()).substr(0, 40);
  } else {
    const auto c = body.object("client");
    for (const char* key : {"os", "appVersion", "device", "browser"}) {
      if (auto v = c.optional_text(key, {0, 60})) client[key] = *v;
    }
  }
  if (auto v = body.optional_text("appVersion", {0, 60})) client["appVersion"] = *v;
  return client;
}

// Picks up the candidate's open session with a new token, unless it is live on another
// device that was still using it within the last minute (409 in_progress). Answers whether
// there was one.
bool resume_open_session(http::RequestContext& ctx, const std::string& candidate_id) {
  auto open = ctx.db.query(
      "SELECT id, state FROM interview_sessions WHERE candidate_id = ?"
      " AND state IN ('CREATED', 'LIVE') ORDER BY created_at DESC LIMIT 1",
      candidate_id);
  // When this function returns true the response is already written, so the caller must return
  // without writing another.
  if (!open.step()) return false;
  const std::string id = open.text(0);
  // Only a LIVE session seen within the last 60 seconds blocks. A CREATED session, or a LIVE one
  // that has gone quiet, is taken over with a freshly issued token.
  if (open.text(1) == "LIVE" &&
      sessions::seen_within(ctx.db, id, ctx.app.now(), kInProgressSeconds)) {
    throw http::conflict("in_progress");
  }
  const std::string token = sessions::reissue_token(ctx.db, id);
  ctx.db.run("UPDATE interview_sessions SET last_seen_at = ? WHERE id = ?", ctx.app.now_iso(), id);
  ctx.json(200, sessions::session_record(*sessions::load(ctx.db, id), token, ctx));
  return true;
}

// Runs in this order: identify the role and the person, resume any open session, check
// availability, location and the address, find or create the candidate, resume again, and only
// then create a session with the next attempt number.
void start_session(http::RequestContext& ctx) {
  const auto caller = auth::require_user(ctx);
  const auto body_value = http::JsonObject::parse_body(ctx.req);
  const http::JsonObject body(body_value);
  // The invite token applies only when the code is a role code, as find shows.
  const auto invite_token = body.optional_text("inviteToken", {0, 200}).value_or("");
  auto found = find(ctx.db, ctx.param(1), invite_token);
  if (!found) throw http::not_found();
  const auto user = accounts::find_user(ctx.db, caller.user_id);
  if (!user) throw http::unauthorized();

  // A missing consent and false are both refused; only an explicit true passes.
  if (body.optional_boolean("consent") != true) throw http::invalid_field("consent", "value");
  std::string name;
  std::string email;
  std::optional<std::string> phone;
  // A personal passcode takes name, email and phone from the candidate row and ignores those body
  // fields.
  if (found->personal) {
    name = found->candidate->name;
    email = found->candidate->email;
    phone = found->candidate->phone;
  } else {
    name = body.text("name", {2, 120});
    email = http::trim(body.text("email", {3, 254}));
    if (!accounts::valid_email(email)) throw http::invalid_field("email", "value");
    phone = body.optional_text("phone", {0, 30});
    // An empty phone becomes absent, so the later COALESCE keeps any phone already stored.
    if (phone && phone->empty()) phone.reset();
  }
  const auto email_code = body.optional_text("emailCode", {0, 20});
  json client = client_of(body);
  // web records whether the request came from a browser origin instead of the app.
  client["web"] = !from_app(ctx);

  // Someone already in this interview may finish it, even if it has closed or been paused
  // since: their open session is resumed before anything else is checked.
  {
    std::optional<roles::Candidate> known = found->candidate;
    // For link joins, a candidate is found through the typed address only when that address is
    // confirmed on this account, so typing someone else's address cannot take over their session.
    if (!known && confirmed_address(ctx.db, caller.user_id, email)) {
      known = roles::find_candidate_by_email(ctx.db, found->role.id, email);
    }
    if (known && resume_open_session(ctx, known->id)) return;
  }

  // Availability is judged with the account's primary address, which may differ from the address
  // typed in the body.
  const std::string reason = unavailable_reason(ctx, *found, user->email);
  if (!reason.empty()) throw http::conflict(reason);

  json location = nullptr;
  const json rule = found->role.record.value("locationRule", json(nullptr));
  // Location is demanded only when the role's rule limits places. Coordinates are range-checked
  // before the lookup; an unknown place answers 400 and a disallowed place answers 403 naming it.
  if (places::limits(rule)) {
    const auto where = body.optional_object("location");
    if (!where) throw http::ApiError(400, "location_required");
    const auto place =
        places::locate(coordinate(*where, "lat", -90, 90), coordinate(*where, "lon", -180, 180));
    if (!place) throw http::ApiError(400, "location_unknown");
    if (!places::allowed(rule, *place)) {
      throw http::ApiError(403, "region", {{"place", place->label}});
    }
    location = places::to_json(*place);
  }

  // A personal passcode or invitation link is proof enough; otherwise the address must be a
  // confirmed one of the account's, or be confirmed now with a code sent to it.
  if (!found->candidate && !confirmed_address(ctx.db, caller.user_id, email)) {
    std::optional<std::string> digits;
    if (email_code) {
      std::string d;
      // Non-digits are dropped, so 123 456 becomes 123456. A code that is sent always takes the
      // checking path, even with no digits left, and so counts as an attempt.
      for (char c : *email_code) {
        if (c >= '0' && c <= '9') d += c;
      }
      digits = d;
    }
    // false means the refusal, or the request to enter a code, has already been written, so the
    // handler stops without creating anything.
    if (!email_confirmed(ctx, caller.user_id, email, digits)) return;
  }

  const auto& role = found->role;
  const std::string now = ctx.app.now_iso();
  // A default Candidate has an empty id, which is the signal below to add a new link candidate.
  roles::Candidate candidate =
      found->candidate
          ? *found->candidate
          : roles::find_candidate_by_email(ctx.db, role.id, email).value_or(roles::Candidate{});
  if (candidate.id.empty()) {
    candidate = roles::add_link_candidate(ctx.db, role, name, email, phone, now);
  } else if (used_up(ctx.db, role, candidate.id)) {
    throw http::conflict("completed");
  }
  // Binds the candidate to this account and overwrites the name; COALESCE keeps the stored phone
  // when none was given.
  ctx.db.run(
      "UPDATE candidates SET user_id = ?, name = ?, phone = COALESCE(?, phone),"
      " interview_status = 'IN_PROGRESS', updated_at = ? WHERE id = ?",
      caller.user_id, name, phone, now, candidate.id);

  // The second resume catches an open session for a candidate found only now, such as one reached
  // through an address that was just confirmed by code.
  if (resume_open_session(ctx, candidate.id)) return;

  json company = roles::company_record(ctx.db, role.workspace_id);
  const std::string team = roles::kind(role.record.value("kind", "HIRING")).team_words;
  // A closing message is built only when the company has none, from the role kind's team wording
  // and the company name.
  if (!company["closingMessage"].is_string()) {
    company["closingMessage"] = "Thank you for your time today. The " + team + " at " +
                                company["name"].get<std::string>() +
                                " will review your interview and be in touch about what happens "
                                "next. Goodbye.";
  }
  company["candidateName"] = name;
  json client_record = client;
  client_record["location"] = location;
  // Abandoned sessions are left out of the count; for example, one ENDED and one ABANDONED session
  // make this attempt 2.
  auto attempts = ctx.db.query(
      "SELECT COUNT(*) FROM interview_sessions WHERE candidate_id = ? AND state <> 'ABANDONED'",
      candidate.id);
  attempts.step();
  sessions::NewSession ns;
  ns.purpose = "interview";
  ns.role_id = role.id;
  ns.candidate_id = candidate.id;
  ns.workspace_id = role.workspace_id;
  ns.user_id = caller.user_id;
  ns.attempt = static_cast<int>(attempts.integer(0)) + 1;
  ns.role = roles::role_record(role);
  // The persona defaults to amara when the company sets none, and it is removed from the company
  // copy stored on the session.
  ns.persona = roles::session_persona(role.record, company.value("persona", "amara"));
  company.erase("persona");
  ns.company = company;
  ns.client = client_record;
  const auto issued = sessions::create(ctx.db, ns, now);
  ctx.json(200, sessions::session_record(*sessions::load(ctx.db, issued.id), issued.token, ctx));
}

}  // namespace

void register_join_routes(http::Router& r) {
  // Lookup route: signed-in callers skip the per-address limit, and the t query parameter carries
  // an invitation token for role codes.
  r.get(kCodePath, [](http::RequestContext& ctx) {
    const auto caller = auth::optional_user(ctx);
    limit_lookups(ctx, caller.has_value());
    const auto found = find(ctx.db, ctx.param(1), ctx.req.get_param_value("t"));
    if (!found) throw http::not_found();
    ctx.json(200, public_description(ctx, *found, email_of(ctx.db, caller)));
  });

  // Lets the join page test a position before starting. An unknown place is answered as not
  // allowed rather than as an error, unlike in start_session.
  r.post(std::string(kCodePath) + "/location", [](http::RequestContext& ctx) {
    ctx.limit("location", ctx.app.settings.rate_limit_per_minute);
    const auto found = find(ctx.db, ctx.param(1), "");
    if (!found) throw http::not_found();
    const auto body_value = http::JsonObject::parse_body(ctx.req);
    const http::JsonObject body(body_value);
    const auto place =
        places::locate(coordinate(body, "lat", -90, 90), coordinate(body, "lon", -180, 180));
    if (!place) {
      ctx.json(200, {{"place", nullptr}, {"allowed", false}});
      return;
    }
    ctx.json(200,
             {{"place", places::to_json(*place)},
              {"allowed",
               places::allowed(found->role.record.value("locationRule", json(nullptr)), *place)}});
  });

  r.post(std::string(kCodePath) + "/sessions", start_session);
}

}  // namespace velmora::service::api
