/*
 * Issues, looks up and revokes long-lived session tokens, storing only the SHA-256 hex of each
 * token, so the raw token is handed back just once, in the IssuedSession. A lookup hashes the
 * presented token and matches token_hash among rows whose revoked_at is NULL. Revocation sets
 * revoked_at instead of deleting the row, so both lookups stop matching it while the row stays.
 * Each function works on the Connection it is given and opens no transaction of its own.
 */
#include "auth/sessions.hpp"

#include "util/crypto.hpp"
#include "util/ids.hpp"

namespace velmora::service::auth {

// The id names the row and the token is the secret; the two are generated separately. token_hash
// is UNIQUE, so a repeated random token makes the insert throw a constraint DbError rather than
// share a row. created_at and last_used_at both start at now_iso.
IssuedSession create_session(db::Connection& db, const std::string& user_id,
                             const ClientInfo& client, const std::string& now_iso) {
  IssuedSession out;
  out.session.id = ids::make("ses");
  out.session.user_id = user_id;
  out.token = kSessionTokenPrefix + crypto::random_token(32);
  db.run(
      "INSERT INTO sessions (id, user_id, token_hash, client_os, app_version, device, created_at,"
      " last_used_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      out.session.id, user_id, crypto::sha256_hex(out.token), client.os, client.app_version,
      client.device, now_iso, now_iso);
  return out;
}

std::optional<Session> find_session_by_token(db::Connection& db, const std::string& token) {
  // A token without the prefix, or longer than 200 characters, is turned away before any hashing
  // or query; a 300-character vls_ string returns nullopt at once.
  if (token.rfind(kSessionTokenPrefix, 0) != 0 || token.size() > 200) return std::nullopt;
  auto s = db.query("SELECT id, user_id FROM sessions WHERE token_hash = ? AND revoked_at IS NULL",
                    crypto::sha256_hex(token));
  // No row means the token is unknown or revoked; a deleted account's rows are removed by the ON
  // DELETE CASCADE on sessions.user_id.
  if (!s.step()) return std::nullopt;
  return Session{s.text(0), s.text(1)};
}

bool session_is_live(db::Connection& db, const std::string& session_id) {
  auto s = db.query("SELECT 1 FROM sessions WHERE id = ? AND revoked_at IS NULL", session_id);
  return s.step();
}

// Ignores revoked_at; an unknown id changes no row and is not reported.
void touch_session(db::Connection& db, const std::string& session_id, const std::string& now_iso) {
  db.run("UPDATE sessions SET last_used_at = ? WHERE id = ?", now_iso, session_id);
}

bool revoke_session(db::Connection& db, const std::string& session_id, const std::string& now_iso) {
  // The revoked_at IS NULL condition keeps the first revocation time: a second call changes no row
  // and returns false.
  return db.run("UPDATE sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL", now_iso,
                session_id) > 0;
}

int revoke_all_sessions(db::Connection& db, const std::string& user_id,
                        const std::string& now_iso) {
  // The count leaves out sessions already revoked, so a second call in a row returns 0.
  return db.run("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL",
                now_iso, user_id);
}

}  // namespace velmora::service::auth
