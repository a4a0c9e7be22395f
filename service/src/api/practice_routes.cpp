// Practice runs: a workspace member practising one of the workspace's roles, and a person's
// own practice from a template or a typed role. Practice sessions have no candidate, so the
// workspace never sees them among its candidates.
#include <nlohmann/json.hpp>

#include "api/routes.hpp"
#include "auth/guard.hpp"
#include "http/errors.hpp"
#include "http/json_body.hpp"
#include "roles/catalogue.hpp"
#include "roles/roles.hpp"
#include "scoring/scorer.hpp"
#include "sessions/session.hpp"

namespace velmora::service::api {
namespace {

using nlohmann::json;

// Company name shown for personal practice runs, which are built without a role id or workspace
// id.
constexpr const char* kOwnPracticeCompany = "Velmora practice";

// Builds the session's client details from the body. A string "client" becomes the os, trimmed and
// cut to 40 bytes. An object "client" gives os, appVersion and device, each only when it is text
// of at most 60 characters. A top-level appVersion then wins over either. Example:
// {"client":"Windows","appVersion":"2.1"} gives {"os":"Windows","appVersion":"2.1"}.
json client_of(const http::JsonObject& body) {
  json client = json::object();
  if (body.has("client") && body.raw().at("client").is_string()) {
    client["os"] = http::trim(body.raw().at("client").get<std::string>()).substr(0, 40);
  } else if (const auto c = body.optional_object("client")) {
    for (const char* key : {"os", "appVersion", "device"}) {
      if (auto v = c->optional_text(key, {0, 60})) client[key] = *v;
    }
  }
  if (auto v = body.optional_text("appVersion", {0, 60})) client["appVersion"] = *v;
  return client;
}

// Reloads a session that is still open and issues it a new token, so the caller gets a record it
// can reopen the room with.
json record_answer(http::RequestContext& ctx, const std::string& id) {
  auto s = sessions::load(ctx.db, id);
  const std::string token = sessions::reissue_token(ctx.db, id);
  return sessions::session_record(*s, token, ctx);
}

// A practice run of the caller's, else 404.
sessions::Session own_run(http::RequestContext& ctx, const std::string& user_id,
                          const std::string& id) {
  auto s = sessions::load(ctx.db, id);
  if (!s || !s->practice() || s->user_id != user_id) throw http::not_found();
  return *s;
}

// Builds the report of one run. previousOverall is the overall score of the caller's newest SCORED
// session of the same purpose created before this one. It stays null when there is no such
// session, or when that scoring text does not parse to an object with overall, since parse is told
// not to throw.
json practice_record(db::Connection& db, const sessions::Session& s, time::TimePoint now) {
  std::optional<double> previous;
  auto p = db.query(
      "SELECT scoring_json FROM interview_sessions WHERE user_id = ? AND purpose = ?"
      " AND state = 'SCORED' AND created_at < ? AND id <> ? ORDER BY created_at DESC LIMIT 1",
      *s.user_id, s.purpose, s.created_at, s.id);
  if (p.step()) {
    const json prev = json::parse(p.text(0), nullptr, false);
    if (prev.is_object() && prev.contains("overall")) previous = prev["overall"].get<double>();
  }
  // The clock's elapsed time is reported only once the run has an end time; until then durationSec
  // is null.
  const auto clock = sessions::clock_of(s, now);
  return {{"id", s.id},
          {"state", s.state},
          {"kind", s.role.value("kind", "HIRING")},
          {"title", s.role.value("title", "")},
          {"seniority", s.role.value("seniority", "MID")},
          {"createdAt", s.created_at},
          {"durationSec", s.ended_at ? json(clock.elapsed_sec) : json(nullptr)},
          {"durationMin", s.duration_min},
          {"persona", s.persona.value("name", "")},
          {"answered", scoring::answered(s.transcript)},
          {"fromDescription", s.from_description},
          {"templateKey", s.template_key ? json(*s.template_key) : json(nullptr)},
          {"insights",
           {{"scoring", s.scoring ? *s.scoring : json(nullptr)},
            {"previousOverall", previous ? json(*previous) : json(nullptr)}}},
          {"transcript", sessions::public_transcript(s.transcript)},
          {"scoringError", s.scoring_error ? json(*s.scoring_error) : json(nullptr)}};
}

}  // namespace

void register_practice_routes(http::Router& r) {
  // Starts a member's practice on one of their workspace's roles. The session keeps the role and
  // workspace ids, takes the workspace's company record and uses purpose team_practice.
  r.post("/v1/practice/sessions", [](http::RequestContext& ctx) {
    const auto caller = auth::require_user(ctx);
    const auto body_value = http::JsonObject::parse_body(ctx.req);
    const http::JsonObject body(body_value);
    const std::string role_id = body.text("roleId", {1, 64});
    const auto role = roles::find_role(ctx.db, role_id);
    const auto member = auth::membership_of(ctx.db, caller.user_id);
    // Roles of other workspaces do not exist for the caller.
    if (!role || !member || member->workspace_id != role->workspace_id) throw http::not_found();
    json company = roles::company_record(ctx.db, role->workspace_id);
    // A workspace without a closing message, or with one that is not a string, gets a practice
    // closing line instead.
    if (!company["closingMessage"].is_string()) {
      company["closingMessage"] =
          "That's the end of this practice run. The transcript is saved with the interview. "
          "Goodbye.";
    }
    sessions::NewSession ns;
    ns.purpose = "team_practice";
    ns.role_id = role->id;
    ns.workspace_id = role->workspace_id;
    ns.user_id = caller.user_id;
    ns.role = roles::role_record(*role);
    // The persona is picked from the role record, with the workspace's persona or amara as
    // fallback. The key is then dropped so the session's company does not carry it.
    ns.persona = roles::session_persona(role->record, company.value("persona", "amara"));
    company.erase("persona");
    ns.company = company;
    ns.client = client_of(body);
    const auto issued = sessions::create(ctx.db, ns, ctx.app.now_iso());
    ctx.json(200, sessions::session_record(*sessions::load(ctx.db, issued.id), issued.token, ctx));
  });

  // Starts a personal practice from a stored template, a typed title, or both. Template fields are
  // copied first, so a typed title or seniority replaces the template's.
  r.post("/v1/me/practice", [](http::RequestContext& ctx) {
    const auto caller = auth::require_user(ctx);
    const auto body_value = http::JsonObject::parse_body(ctx.req);
    const http::JsonObject body(body_value);
    const auto template_key = body.optional_text("templateKey", {1, 140});
    json role = json::object();
    if (template_key) {
      auto t = ctx.db.query("SELECT record_json FROM templates WHERE key = ?", *template_key);
      // An unknown template key is reported as a bad field, not as a missing resource.
      if (!t.step()) throw http::invalid_field("templateKey", "value");
      const json tpl = json::parse(t.text(0), nullptr, false);
      for (const char* key : {"kind", "title", "description", "questions", "competencies",
                              "documentNames", "seniority"}) {
        if (tpl.contains(key)) role[key] = tpl[key];
      }
    }
    const auto title = body.optional_text("title", {2, 120});
    if (!template_key && !title) throw http::invalid_field("title", "required");
    if (title) role["title"] = *title;
    if (const auto seniority =
            body.optional_choice("seniority", {"ENTRY", "JUNIOR", "MID", "SENIOR", "LEAD"})) {
      role["seniority"] = *seniority;
    }
    // Only 10, 15 or 20 minutes are accepted, with 10 when the field is absent. Example: 12 passes
    // the 10 to 20 range check but fails here with durationMin value.
    const auto minutes = body.optional_integer("durationMin", 10, 20).value_or(10);
    if (minutes != 10 && minutes != 15 && minutes != 20) {
      throw http::invalid_field("durationMin", "value");
    }
    role["durationMin"] = minutes;
    const auto description = body.optional_text("description", {0, 8000});
    if (description && !description->empty()) role["description"] = *description;
    role["persona"] = body.optional_choice("persona", {"amara", "claire"}).value_or("amara");
    role["format"] = "AUDIO";
    role["allowAttachments"] = true;
    // Unless the template named its documents, a run with a description asks for none and one
    // without a description asks for a CV.
    if (!role.contains("documentNames")) {
      role["documentNames"] =
          description && !description->empty() ? json::array() : json::array({"CV"});
    }
    role = roles::with_defaults(std::move(role));

    sessions::NewSession ns;
    ns.purpose = "own_practice";
    ns.user_id = caller.user_id;
    ns.template_key = template_key;
    ns.from_description = description && !description->empty();
    ns.role = role;
    ns.persona = roles::session_persona(role, "amara");
    ns.company = {{"name", kOwnPracticeCompany},
                  {"about", nullptr},
                  {"closingMessage",
                   "That's the end of this practice run. Well done for taking it. Your feedback "
                   "report will be ready in a moment."}};
    ns.client = client_of(body);
    const auto issued = sessions::create(ctx.db, ns, ctx.app.now_iso());
    ctx.json(200, sessions::session_record(*sessions::load(ctx.db, issued.id), issued.token, ctx));
  });

  // Starts a run again. A run that has not ended is resumed with a fresh token. An ended one is
  // copied into a new session whose attempt is one higher, with its role, company, persona and
  // client included. Example: restarting an ended attempt 2 creates attempt 3 and leaves attempt 2
  // as it was.
  r.post("/v1/me/practice/([A-Za-z0-9_-]{1,64})/start", [](http::RequestContext& ctx) {
    const auto caller = auth::require_user(ctx);
    const auto run = own_run(ctx, caller.user_id, ctx.param(1));
    if (!run.ended()) {
      // A run still open is picked up where it stopped.
      ctx.json(200, record_answer(ctx, run.id));
      return;
    }
    sessions::NewSession ns;
    ns.purpose = run.purpose;
    ns.role_id = run.role_id;
    ns.workspace_id = run.workspace_id;
    ns.user_id = run.user_id;
    ns.template_key = run.template_key;
    ns.from_description = run.from_description;
    ns.attempt = run.attempt + 1;
    ns.role = run.role;
    ns.company = run.company;
    ns.persona = run.persona;
    ns.client = run.client;
    const auto issued = sessions::create(ctx.db, ns, ctx.app.now_iso());
    ctx.json(200, sessions::session_record(*sessions::load(ctx.db, issued.id), issued.token, ctx));
  });

  r.get(
      "/v1/me/practice/([A-Za-z0-9_-]{1,64})",
      [](http::RequestContext& ctx) {
        const auto caller = auth::require_user(ctx);
        const auto run = own_run(ctx, caller.user_id, ctx.param(1));
        // With opened=1 the first opening time is stored. COALESCE keeps an existing opened_at, so
        // later openings never move it.
        if (ctx.req.get_param_value("opened") == "1") {
          ctx.db.run(
              "UPDATE interview_sessions SET opened_at = COALESCE(opened_at, ?) WHERE id = ?",
              ctx.app.now_iso(), run.id);
        }
        ctx.json(200, practice_record(ctx.db, run, ctx.app.now()));
      },
      http::Access::write);
}

}  // namespace velmora::service::api
