/*
 * Builds the account record the app reads, and applies a person's own edits and deletion.
 * me_record reads the user with their primary address and fills missing profile keys with null. It
 * then adds the workspace from workspace_record and the role from the membership, or an open
 * invitation when there is no membership. patch_me checks every body field before its first
 * UPDATE, writes each column that was present, and always rewrites the three stored JSON columns.
 * delete_account deletes a workspace whose owner is its only member, and refuses an owner who
 * would leave other members without an owner.
 */
#include "accounts/me.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "accounts/countries.hpp"
#include "accounts/users.hpp"
#include "auth/guard.hpp"
#include "http/errors.hpp"

namespace velmora::service::accounts {
namespace {

using nlohmann::json;

// Parses stored JSON without throwing. Text that fails to parse, or that parses to something other
// than an object (an array, a number), comes back as an empty object, so callers can index and
// merge keys into it.
json parse_stored(const std::string& text) {
  auto v = json::parse(text, nullptr, false);
  return v.is_object() ? v : json::object();
}

// Turns an absent column into JSON null instead of leaving the key out, so the record has the same
// keys for every account.
json nullable(const std::optional<std::string>& v) {
  return v ? json(*v) : json(nullptr);
}

// The only keys patch_me accepts inside notify; any other key is refused as notify.<key> before
// anything is written.
const std::vector<std::string> kNotifyKeys = {"interviewCompleted", "dailySummary", "teamActivity"};

struct ProfileField {
  const char* key;
  std::size_t max;
};
// Free-text profile keys with their maximum lengths. me_record uses the keys to fill gaps with
// null, and patch_me uses both key and limit to validate, so a key added here becomes readable and
// writable at once.
constexpr ProfileField kProfileTexts[] = {
    {"phone", 30}, {"city", 80}, {"headline", 120}, {"linkedinUrl", 200}};

// Pictures arrive as data addresses of a 256 x 256 image; 7 MB of text is far above that
// and still bounds what is stored.
constexpr std::size_t kMaxPhotoChars = 7'000'000;

// Accepts only base64 data addresses of PNG, JPEG or WebP. The length limit counts the whole
// string, prefix included, and anything else, such as an ordinary web address, is refused.
bool valid_photo(const std::string& v) {
  for (const char* prefix :
       {"data:image/png;base64,", "data:image/jpeg;base64,", "data:image/webp;base64,"}) {
    // rfind from position 0 can only match at the start, so this is a prefix test; the first
    // matching type decides the result.
    if (v.rfind(prefix, 0) == 0) return v.size() <= kMaxPhotoChars;
  }
  return false;
}

}  // namespace

// Returns JSON null when no workspace has the id, and callers such as me_record pass that null
// through unchanged.
json workspace_record(db::Connection& db, const std::string& workspace_id) {
  auto s = db.query(
      "SELECT id, name, logo_url, website, industry, size, about, retention_months,"
      " interviewer_json, created_at FROM workspaces WHERE id = ?",
      workspace_id);
  if (!s.step()) return nullptr;
  // Column 8 is interviewer_json; a missing or broken value becomes an empty object before the
  // defaults below are set on it.
  json interviewer = parse_stored(s.text(8));
  // Custom voices and characters arrive with the workspace settings; until one exists the
  // built-in interviewer is all there is.
  interviewer["customVoice"] = interviewer.value("customVoice", false);
  interviewer["canCreateVoice"] = true;
  // Candidates who finished an interview and wait for a decision.
  auto awaiting = db.query(
      "SELECT COUNT(*) FROM candidates WHERE workspace_id = ? AND stage = 'NEW'", workspace_id);
  // COUNT(*) always yields exactly one row, so one step is enough before column 0 is read.
  awaiting.step();
  return {
      {"id", s.text(0)},
      {"name", s.text(1)},
      {"logoUrl", nullable(s.optional_text(2))},
      {"website", nullable(s.optional_text(3))},
      {"industry", nullable(s.optional_text(4))},
      {"size", nullable(s.optional_text(5))},
      {"about", nullable(s.optional_text(6))},
      {"retentionMonths", s.is_null(7) ? json(nullptr) : json(s.integer(7))},
      {"interviewer", interviewer},
      {"characters", json::array()},
      {"verification", {{"status", "NONE"}}},
      {"usage", {{"awaitingReview", awaiting.integer(0)}}},
      {"createdAt", s.text(9)},
  };
}

json me_record(db::Connection& db, const std::string& user_id) {
  auto s = db.query(
      "SELECT u.id, u.name, e.email, u.account_kind, u.country, u.personalize, u.title, u.gender,"
      " u.photo_url, u.profile_json, u.candidate_notify_json, u.notify_json, u.created_at,"
      " e.verified_at IS NOT NULL"
      " FROM users u JOIN user_emails e ON e.user_id = u.id AND e.is_primary = 1"
      " WHERE u.id = ?",
      user_id);
  // The inner join also needs a primary address row, so a user without one is answered as not
  // signed in.
  if (!s.step()) throw http::unauthorized();

  json profile = parse_stored(s.text(9));
  // Keys missing from the stored profile are added as null, so the app always sees the same
  // profile shape; stored keys outside this list pass through untouched.
  for (const auto& f : kProfileTexts) {
    if (!profile.contains(f.key)) profile[f.key] = nullptr;
  }
  if (!profile.contains("yearsExperience")) profile["yearsExperience"] = nullptr;

  json me;
  me["user"] = {
      {"id", s.text(0)},
      {"name", s.text(1)},
      {"email", s.text(2)},
      {"accountKind", s.text(3)},
      {"country", nullable(s.optional_text(4))},
      {"personalize", s.integer(5) != 0},
      {"title", nullable(s.optional_text(6))},
      {"gender", nullable(s.optional_text(7))},
      {"photoUrl", nullable(s.optional_text(8))},
      {"profile", profile},
      {"candidateNotify", parse_stored(s.text(10))},
      {"notify", parse_stored(s.text(11))},
      {"provider", "email"},  // the local edition has no passwords
      {"emailVerified", s.integer(13) != 0},
      {"createdAt", s.text(12)},
  };

  // Without a membership, workspace and role are both null. An invitation is looked up only in
  // that case, so a member never sees pendingInvite.
  const auto membership = auth::membership_of(db, user_id);
  me["workspace"] = membership ? workspace_record(db, membership->workspace_id) : json(nullptr);
  me["role"] = membership ? json(membership->role) : json(nullptr);
  if (!membership) {
    if (auto invite = pending_invite_for(db, user_id)) {
      // The app opens the web site's /invite/{token} with this; the id only works for a
      // signed-in holder of the invited address, unlike the secret token in the e-mail.
      me["pendingInvite"] = {{"token", invite->id}, {"workspaceName", invite->workspace_name}};
    }
  }
  return me;
}

void patch_me(db::Connection& db, const std::string& user_id, const http::JsonObject& body,
              const std::string& now_iso) {
  // Validate everything first so a bad field leaves the account untouched.
  const auto name = body.optional_text("name", {1, 120});
  // A name can be changed but never cleared, so an explicit null is refused even though
  // optional_text allows the key to be absent.
  if (body.is_null("name")) throw http::invalid_field("name", "value");
  // has() records whether the key was sent, apart from its value. An explicit null or empty string
  // then clears the column, while a key that was not sent leaves the column alone; the same holds
  // for gender and photoUrl.
  const bool set_title = body.has("title");
  const auto title = body.optional_text("title", {0, 120});
  const bool set_country = body.has("country");
  const auto country = body.optional_text("country", {2, 2});
  // A country that is sent must be a valid two-letter code. Unlike title it cannot be cleared,
  // because a null leaves country empty and is refused here.
  if (set_country && (!country || !countries::is_valid(*country))) {
    throw http::invalid_field("country", "value");
  }
  const bool set_gender = body.has("gender");
  const auto gender =
      body.optional_choice("gender", {"MALE", "FEMALE", "OTHER", "PREFER_NOT_TO_SAY"});
  const bool set_photo = body.has("photoUrl");
  const auto photo = body.optional_text("photoUrl", {0, kMaxPhotoChars, false});
  if (photo && !valid_photo(*photo)) throw http::invalid_field("photoUrl", "value");
  const auto personalize = body.optional_boolean("personalize");

  // Reading the row here supplies the stored JSON to merge into. A deleted account ends in 401
  // before anything is written.
  auto row = db.query(
      "SELECT name, profile_json, candidate_notify_json, notify_json FROM users WHERE id = ?",
      user_id);
  if (!row.step()) throw http::unauthorized();
  const std::string old_name = row.text(0);
  json profile = parse_stored(row.text(1));
  json candidate_notify = parse_stored(row.text(2));
  json notify = parse_stored(row.text(3));

  // Only the keys sent in profile change. An empty string or null stores null; for example
  // {"city":""} clears city and leaves phone as it was. yearsExperience must lie between 0 and 60.
  if (const auto p = body.optional_object("profile")) {
    for (const auto& f : kProfileTexts) {
      if (!p->has(f.key)) continue;
      const auto v = p->optional_text(f.key, {0, f.max});
      profile[f.key] = v && !v->empty() ? json(*v) : json(nullptr);
    }
    if (p->has("yearsExperience")) {
      const auto years = p->optional_integer("yearsExperience", 0, 60);
      profile["yearsExperience"] = years ? json(*years) : json(nullptr);
    }
  } else if (body.is_null("profile")) {
    throw http::invalid_field("profile", "type");
  }
  if (const auto n = body.optional_object("candidateNotify")) {
    if (const auto r = n->optional_boolean("reminders")) candidate_notify["reminders"] = *r;
  }
  // Each key is checked against kNotifyKeys before the first write below, so a single unknown key
  // refuses the whole request.
  if (const auto n = body.optional_object("notify")) {
    for (const auto& [key, value] : n->raw().items()) {
      (void)value;
      if (std::find(kNotifyKeys.begin(), kNotifyKeys.end(), key) == kNotifyKeys.end()) {
        throw http::invalid_field("notify." + key, "value");
      }
      notify[key] = n->boolean(key);
    }
  }

  // The name is written, and name_changed_at stamped, only when it differs from the stored name;
  // sending the same name changes nothing.
  if (name && *name != old_name) {
    db.run("UPDATE users SET name = ?, name_changed_at = ? WHERE id = ?", *name, now_iso, user_id);
  }
  if (set_title) {
    db.run("UPDATE users SET title = ? WHERE id = ?",
           title && !title->empty() ? title : std::nullopt, user_id);
  }
  if (set_country) db.run("UPDATE users SET country = ? WHERE id = ?", *country, user_id);
  if (set_gender) db.run("UPDATE users SET gender = ? WHERE id = ?", gender, user_id);
  if (set_photo) db.run("UPDATE users SET photo_url = ? WHERE id = ?", photo, user_id);
  if (personalize) db.run("UPDATE users SET personalize = ? WHERE id = ?", *personalize, user_id);
  // The three JSON columns are rewritten on every call, even when the body changed none of them.
  db.run(
      "UPDATE users SET profile_json = ?, candidate_notify_json = ?, notify_json = ? WHERE id = ?",
      profile.dump(), candidate_notify.dump(), notify.dump(), user_id);
}

void delete_account(db::Connection& db, const std::string& user_id) {
  // Only an owner needs these checks. Example: an owner with two other members, neither an owner,
  // gives others 2 and other_owners 0, so the answer is 409. An owner alone gives others 0, and
  // the workspace is deleted first.
  if (const auto m = auth::membership_of(db, user_id); m && m->role == "OWNER") {
    auto s = db.query(
        "SELECT COUNT(*), COALESCE(SUM(role = 'OWNER'), 0) FROM memberships"
        " WHERE workspace_id = ? AND user_id <> ?",
        m->workspace_id, user_id);
    s.step();
    const long long others = s.integer(0);
    const long long other_owners = s.integer(1);
    if (others > 0 && other_owners == 0) throw http::conflict("owner_required");
    if (others == 0) db.run("DELETE FROM workspaces WHERE id = ?", m->workspace_id);
  }
  // Members who are not owners, and people with no workspace, go straight to deleting the user
  // row.
  db.run("DELETE FROM users WHERE id = ?", user_id);
}

}  // namespace velmora::service::accounts
