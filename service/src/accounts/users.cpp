/*
 * Creates accounts and finds them by id or address, creates workspaces with their owner, adds
 * memberships and manages workspace invitations. Addresses live in user_emails, and user lookups
 * join the primary one. Invitations keep only a SHA-256 hash of their secret token. A token is
 * recognised by its prefix, and an invitation can also be found by its id when the caller holds
 * one of the invited addresses.
 */
#include "accounts/users.hpp"

#include "http/errors.hpp"
#include "util/crypto.hpp"
#include "util/ids.hpp"

namespace velmora::service::accounts {

bool valid_email(const std::string& email) {
  if (email.size() < 3 || email.size() > 254) return false;
  const auto at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) {
    return false;
  }
  // Bytes are read unsigned, so characters above 0x7f pass. Only space, control characters, DEL
  // and the four listed symbols are refused.
  for (unsigned char c : email) {
    if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '"' || c == ',') return false;
  }
  const std::string domain = email.substr(at + 1);
  const auto dot = domain.find('.');
  return dot != std::string::npos && dot > 0 && domain.back() != '.';
}

std::string create_user(db::Connection& db, const NewUser& u, const std::string& now_iso) {
  // Checked before both inserts, so an address already in use writes nothing.
  if (find_user_by_email(db, u.email)) throw http::conflict("email_taken");
  const std::string id = ids::make("usr");
  db.run("INSERT INTO users (id, name, account_kind, country, created_at) VALUES (?, ?, ?, ?, ?)",
         id, u.name, u.account_kind, u.country, now_iso);
  // Every new account gets one address row marked primary, which the joins in find_user and
  // me_record need. verified_at is set only when email_verified is true.
  db.run(
      "INSERT INTO user_emails (id, user_id, email, is_primary, verified_at, created_at)"
      " VALUES (?, ?, ?, 1, ?, ?)",
      ids::make("eml"), id, u.email,
      u.email_verified ? std::optional<std::string>(now_iso) : std::nullopt, now_iso);
  return id;
}

std::optional<User> find_user(db::Connection& db, const std::string& user_id) {
  auto s = db.query(
      "SELECT u.id, u.name, e.email, u.account_kind, e.verified_at IS NOT NULL"
      " FROM users u JOIN user_emails e ON e.user_id = u.id AND e.is_primary = 1"
      " WHERE u.id = ?",
      user_id);
  if (!s.step()) return std::nullopt;
  return User{s.text(0), s.text(1), s.text(2), s.text(3), s.integer(4) != 0};
}

std::optional<User> find_user_by_email(db::Connection& db, const std::string& email) {
  auto s = db.query("SELECT user_id FROM user_emails WHERE email = ?", email);
  if (!s.step()) return std::nullopt;
  return find_user(db, s.text(0));
}

std::string create_workspace(db::Connection& db, const std::string& owner_id,
                             const std::string& name, const std::string& now_iso) {
  const std::string id = ids::make("wsp");
  db.run("INSERT INTO workspaces (id, name, created_at) VALUES (?, ?, ?)", id, name, now_iso);
  add_member(db, id, owner_id, "OWNER", now_iso);
  return id;
}

void add_member(db::Connection& db, const std::string& workspace_id, const std::string& user_id,
                const std::string& role, const std::string& now_iso) {
  // The check ignores workspace_id, so a user can belong to only one workspace.
  auto existing = db.query("SELECT 1 FROM memberships WHERE user_id = ?", user_id);
  if (existing.step()) throw http::conflict("already_member");
  db.run(
      "INSERT INTO memberships (workspace_id, user_id, role, created_at, last_active_at)"
      " VALUES (?, ?, ?, ?, ?)",
      workspace_id, user_id, role, now_iso, now_iso);
}

std::string create_invite(db::Connection& db, const std::string& workspace_id,
                          const std::string& email, const std::string& role,
                          const std::optional<std::string>& invited_by,
                          const std::string& now_iso) {
  // The caller gets the only copy of the plain token, and the table keeps its SHA-256 hex. A lost
  // token can be replaced by a new invitation but never read back.
  const std::string token = kInviteTokenPrefix + crypto::random_token(24);
  db.run(
      "INSERT INTO workspace_invites (id, workspace_id, email, role, token_hash, invited_by,"
      " created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      ids::make("inv"), workspace_id, email, role, crypto::sha256_hex(token), invited_by, now_iso);
  return token;
}

namespace {

// Ends with AND so each caller appends its own condition. Only invitations that are neither
// accepted nor revoked, and whose workspace row exists, match.
constexpr const char* kInviteSelect =
    "SELECT i.id, i.workspace_id, w.name, i.email, i.role FROM workspace_invites i"
    " JOIN workspaces w ON w.id = i.workspace_id"
    " WHERE i.accepted_at IS NULL AND i.revoked_at IS NULL AND ";

std::optional<Invite> read_invite(db::Statement& s) {
  // Steps only once, so only the first row counts; each caller narrows or orders its query so that
  // row is the right one.
  if (!s.step()) return std::nullopt;
  return Invite{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4)};
}

}  // namespace

std::optional<Invite> find_open_invite(db::Connection& db, const std::string& token_or_id,
                                       const std::optional<std::string>& user_id) {
  // A value with the prefix is treated as a token and looked up by its hash. Anything else is an
  // id, usable only by a signed-in user who holds the invited address.
  if (token_or_id.rfind(kInviteTokenPrefix, 0) == 0) {
    auto s =
        db.query(std::string(kInviteSelect) + "i.token_hash = ?", crypto::sha256_hex(token_or_id));
    return read_invite(s);
  }
  if (!user_id) return std::nullopt;
  auto s = db.query(std::string(kInviteSelect) +
                        "i.id = ? AND i.email IN (SELECT email FROM user_emails WHERE user_id = ?)",
                    token_or_id, *user_id);
  return read_invite(s);
}

std::optional<Invite> pending_invite_for(db::Connection& db, const std::string& user_id) {
  auto s = db.query(std::string(kInviteSelect) +
                        "i.email IN (SELECT email FROM user_emails WHERE user_id = ?)"
                        " ORDER BY i.created_at DESC LIMIT 1",
                    user_id);
  return read_invite(s);
}

void mark_invite_accepted(db::Connection& db, const std::string& invite_id,
                          const std::string& now_iso) {
  // Acceptance only stamps the time, which is enough to drop the invitation from every
  // kInviteSelect query.
  db.run("UPDATE workspace_invites SET accepted_at = ? WHERE id = ?", now_iso, invite_id);
}

}  // namespace velmora::service::accounts
