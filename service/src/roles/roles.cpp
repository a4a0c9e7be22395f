/*
 * Reads and writes roles and their candidates as database rows. A role's settings live in one JSON
 * column, and its id, code and status sit in their own columns beside it. create_role strips those
 * three keys before storing, role_from reads the JSON back through with_defaults, and role_record
 * lays the column values back on top. fresh_code draws codes that no role code or candidate
 * passcode uses. Invitation tokens are kept only as SHA-256 hashes.
 */
#include "roles/roles.hpp"

#include "roles/catalogue.hpp"
#include "util/crypto.hpp"
#include "util/ids.hpp"

namespace velmora::service::roles {
namespace {

using nlohmann::json;

// Column indexes follow kRoleColumns. Record JSON that fails to parse, or isn't an object, becomes
// an empty object, so with_defaults still gives a complete record instead of throwing.
Role role_from(db::Statement& s) {
  json record = json::parse(s.text(4), nullptr, false);
  if (!record.is_object()) record = json::object();
  return Role{s.text(0), s.text(1), s.text(2), s.text(3), with_defaults(std::move(record))};
}

constexpr const char* kRoleColumns =
    "SELECT id, workspace_id, code, status, record_json FROM roles";

// The column order is the index order candidate_from reads; user_id, phone and passcode may be
// NULL and are read with optional_text.
constexpr const char* kCandidateColumns =
    "SELECT id, role_id, workspace_id, user_id, name, email, phone, source, stage,"
    " interview_status, passcode FROM candidates";

Candidate candidate_from(db::Statement& s) {
  return Candidate{s.text(0), s.text(1), s.text(2),          s.optional_text(3),
                   s.text(4), s.text(5), s.optional_text(6), s.text(7),
                   s.text(8), s.text(9), s.optional_text(10)};
}

// Takes the statement by value and returns only its first row.
std::optional<Candidate> one_candidate(db::Statement s) {
  if (!s.step()) return std::nullopt;
  return candidate_from(s);
}

}  // namespace

// set only fills a key that is missing or null, so stored values such as false, 0 or "" survive.
// kind is checked first because the default rubric below depends on it; an unknown kind becomes
// HIRING.
json with_defaults(json r) {
  const auto set = [&](const char* key, json value) {
    if (!r.contains(key) || r[key].is_null()) r[key] = std::move(value);
  };
  std::string kind_id = r.value("kind", "HIRING");
  if (!is_kind(kind_id)) kind_id = "HIRING";
  r["kind"] = kind_id;
  set("title", "");
  set("department", nullptr);
  set("location", nullptr);
  set("workMode", "HYBRID");
  set("seniority", "MID");
  set("durationMin", 20);
  set("description", "");
  set("acceptsLink", true);
  set("allowAttachments", true);
  set("requireCamera", false);
  set("requireMic", false);
  set("appOnly", false);
  set("allowRetakes", false);
  // maxRetakes is repaired, not just filled: a missing, non-integer or below-1 value becomes 1,
  // e.g. 0 or 2.5 both turn into 1.
  if (!r.contains("maxRetakes") || !r["maxRetakes"].is_number_integer() ||
      r["maxRetakes"].get<int>() < 1) {
    r["maxRetakes"] = 1;
  }
  set("allowExtensions", false);
  set("locationRule", nullptr);
  set("format", "AUDIO");
  set("closesAt", nullptr);
  set("timeZone", "Africa/Lagos");
  set("persona", nullptr);
  set("passMark", 6.5);
  // A missing, non-array or empty competency list is replaced by the default rubric for the kind
  // settled above.
  if (!r.contains("competencies") || !r["competencies"].is_array() || r["competencies"].empty()) {
    r["competencies"] = default_rubric(kind_id);
  }
  set("questions", json::array());
  return r;
}

// The UNION ALL query looks in both tables at once; any row means the code is taken, and the loop
// ends only when a drawn code matches no row.
std::string fresh_code(db::Connection& db) {
  for (;;) {
    const std::string code = ids::user_code();
    auto s = db.query(
        "SELECT 1 FROM roles WHERE code = ?1 UNION ALL SELECT 1 FROM candidates WHERE passcode = "
        "?1",
        code);
    if (!s.step()) return code;
  }
}

Role create_role(db::Connection& db, const std::string& workspace_id, json record,
                 const std::string& status, const std::string& code, const std::string& now_iso) {
  // An empty code draws a fresh one; a non-empty code is stored as given, with no uniqueness check
  // here.
  Role role{ids::make("rol"), workspace_id, code.empty() ? fresh_code(db) : code, status,
            with_defaults(std::move(record))};
  // id, code and status are removed from the stored JSON because they have their own columns;
  // role_record adds them back. Both timestamps start at now_iso.
  json stored = role.record;
  stored.erase("id");
  stored.erase("code");
  stored.erase("status");
  db.run(
      "INSERT INTO roles (id, workspace_id, code, status, record_json, created_at, updated_at)"
      " VALUES (?, ?, ?, ?, ?, ?, ?)",
      role.id, workspace_id, role.code, status, stored.dump(), now_iso, now_iso);
  return role;
}

std::optional<Role> find_role(db::Connection& db, const std::string& id) {
  auto s = db.query(std::string(kRoleColumns) + " WHERE id = ?", id);
  if (!s.step()) return std::nullopt;
  return role_from(s);
}

std::optional<Role> find_role_by_code(db::Connection& db, const std::string& code) {
  auto s = db.query(std::string(kRoleColumns) + " WHERE code = ?", code);
  if (!s.step()) return std::nullopt;
  return role_from(s);
}

json role_record(const Role& role) {
  json r = role.record;
  // Column values are written last, so they override any same-named keys left in the record.
  r["id"] = role.id;
  r["code"] = role.code;
  r["status"] = role.status;
  return r;
}

std::optional<Candidate> find_candidate(db::Connection& db, const std::string& id) {
  return one_candidate(db.query(std::string(kCandidateColumns) + " WHERE id = ?", id));
}

std::optional<Candidate> find_candidate_by_passcode(db::Connection& db, const std::string& code) {
  return one_candidate(db.query(std::string(kCandidateColumns) + " WHERE passcode = ?", code));
}

std::optional<Candidate> find_candidate_by_email(db::Connection& db, const std::string& role_id,
                                                 const std::string& email) {
  return one_candidate(db.query(std::string(kCandidateColumns) + " WHERE role_id = ? AND email = ?",
                                role_id, email));
}

std::optional<Candidate> find_candidate_by_invite_token(db::Connection& db,
                                                        const std::string& role_id,
                                                        const std::string& token) {
  // An empty token, or one over 200 characters, returns nothing without a query; otherwise the
  // token's SHA-256 hex is matched against the stored hash within this role.
  if (token.empty() || token.size() > 200) return std::nullopt;
  return one_candidate(
      db.query(std::string(kCandidateColumns) + " WHERE role_id = ? AND invite_token_hash = ?",
               role_id, crypto::sha256_hex(token)));
}

AddedCandidate add_invited_candidate(db::Connection& db, const Role& role, const std::string& name,
                                     const std::string& email,
                                     const std::optional<std::string>& phone,
                                     const std::string& passcode, const std::string& now_iso) {
  AddedCandidate out;
  // The raw token lives only in the returned value; the row gets its hash, so the token can't be
  // read back from the database.
  out.invite_token = "vlc_" + crypto::random_token(24);
  out.candidate = Candidate{ids::make("can"),
                            role.id,
                            role.workspace_id,
                            std::nullopt,
                            name,
                            email,
                            phone,
                            "invite",
                            "INVITED",
                            "INVITED",
                            passcode.empty() ? fresh_code(db) : passcode};
  // source, stage and interview_status are literals in the SQL and must match the values set in
  // the struct above; user_id is left unset.
  db.run(
      "INSERT INTO candidates (id, role_id, workspace_id, name, email, phone, source, stage,"
      " interview_status, passcode, invite_token_hash, created_at, updated_at)"
      " VALUES (?, ?, ?, ?, ?, ?, 'invite', 'INVITED', 'INVITED', ?, ?, ?, ?)",
      out.candidate.id, role.id, role.workspace_id, name, email, phone, out.candidate.passcode,
      crypto::sha256_hex(out.invite_token), now_iso, now_iso);
  return out;
}

Candidate add_link_candidate(db::Connection& db, const Role& role, const std::string& name,
                             const std::string& email, const std::optional<std::string>& phone,
                             const std::string& now_iso) {
  // No passcode and no invite token hash are written, so this candidate can't be found by passcode
  // or invitation token.
  Candidate c{ids::make("can"), role.id,   role.workspace_id, std::nullopt, name, email, phone,
              "link",           "INVITED", "INVITED",         std::nullopt};
  db.run(
      "INSERT INTO candidates (id, role_id, workspace_id, name, email, phone, source, stage,"
      " interview_status, created_at, updated_at)"
      " VALUES (?, ?, ?, ?, ?, ?, 'link', 'INVITED', 'INVITED', ?, ?)",
      c.id, role.id, role.workspace_id, name, email, phone, now_iso, now_iso);
  return c;
}

json company_record(db::Connection& db, const std::string& workspace_id) {
  auto s = db.query("SELECT name, logo_url, about, interviewer_json FROM workspaces WHERE id = ?",
                    workspace_id);
  // Without a workspace row, only four keys are returned, with persona and closingMessage absent.
  if (!s.step())
    return {{"name", ""}, {"logoUrl", nullptr}, {"badge", nullptr}, {"about", nullptr}};
  // Parsed without throwing; when this isn't an object, persona is "amara" and closingMessage is
  // null. A closingMessage that isn't a string is also null.
  json interviewer = json::parse(s.text(3), nullptr, false);
  return {{"name", s.text(0)},
          {"logoUrl", s.is_null(1) ? json(nullptr) : json(s.text(1))},
          // Verification of organisations arrives with the workspace settings.
          {"badge", nullptr},
          {"about", s.is_null(2) ? json(nullptr) : json(s.text(2))},
          {"persona", interviewer.is_object() ? interviewer.value("persona", "amara") : "amara"},
          {"closingMessage", interviewer.is_object() && interviewer.contains("closingMessage") &&
                                     interviewer["closingMessage"].is_string()
                                 ? interviewer["closingMessage"]
                                 : json(nullptr)}};
}

}  // namespace velmora::service::roles
