/*
 * Works out who is calling from the Authorization header. The access-token path takes the bearer
 * value and verifies the JWT with the installation key at the current time. It then checks that
 * the session is still live, and require_user turns a failure into 401. require_session_token
 * looks up the raw session token instead. Workspace rights come from the caller's membership row,
 * ranked member, admin, owner.
 */
#include "auth/guard.hpp"

#include "auth/jwt.hpp"
#include "http/errors.hpp"

namespace velmora::service::auth {

std::optional<std::string> bearer_token(const httplib::Request& req) {
  const std::string h = req.get_header_value("Authorization");
  // Needs "Bearer " plus at least one character, which is 8 bytes.
  if (h.size() < 8) return std::nullopt;
  // The scheme is case-insensitive.
  std::string scheme = h.substr(0, 7);
  // "BEARER abc" passes. Only spaces after the scheme are trimmed; tabs and trailing spaces stay
  // in the value.
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "bearer ") return std::nullopt;
  std::string v = h.substr(7);
  while (!v.empty() && v.front() == ' ') v.erase(v.begin());
  if (v.empty()) return std::nullopt;
  return v;
}

namespace {

std::optional<Caller> verified_caller(http::RequestContext& ctx) {
  const auto token = bearer_token(ctx.req);
  if (!token) return std::nullopt;
  const auto claims = jwt::verify(*token, ctx.app.signing_key, ctx.app.now_seconds());
  // A signed, unexpired token still fails once its session is no longer live, so sign-out takes
  // effect before expiry.
  if (!claims || !session_is_live(ctx.db, claims->session_id)) return std::nullopt;
  return Caller{claims->user_id, claims->session_id};
}

}  // namespace

std::optional<Caller> optional_user(http::RequestContext& ctx) { return verified_caller(ctx); }

Caller require_user(http::RequestContext& ctx) {
  auto caller = verified_caller(ctx);
  if (!caller) throw http::unauthorized();
  return *caller;
}

Session require_session_token(http::RequestContext& ctx) {
  const auto token = bearer_token(ctx.req);
  if (!token) throw http::unauthorized();
  auto s = find_session_by_token(ctx.db, *token);
  if (!s) throw http::unauthorized();
  return *s;
}

std::optional<Membership> membership_of(db::Connection& db, const std::string& user_id) {
  auto s = db.query("SELECT workspace_id, role FROM memberships WHERE user_id = ?", user_id);
  // Only the first returned row is used.
  if (!s.step()) return std::nullopt;
  return Membership{s.text(0), s.text(1)};
}

Membership require_workspace_role(db::Connection& db, const Caller& caller, WorkspaceRole least) {
  auto m = membership_of(db, caller.user_id);
  if (!m) throw http::forbidden();
  // Any role text other than OWNER or ADMIN ranks as member.
  const WorkspaceRole have = m->role == "OWNER"   ? WorkspaceRole::owner
                             : m->role == "ADMIN" ? WorkspaceRole::admin
                                                  : WorkspaceRole::member;
  // Compares the enum values: an ADMIN (1) asked for owner (2) gets 403.
  if (static_cast<int>(have) < static_cast<int>(least)) throw http::forbidden();
  return *m;
}

AccessToken issue_access_token(const AppContext& app, const Session& session) {
  jwt::AccessClaims c;
  c.user_id = session.user_id;
  c.session_id = session.id;
  c.issued_at = app.now_seconds();
  // For example, now 1000 with a ttl of 900 gives 1900, which is returned with the token.
  c.expires_at = c.issued_at + app.settings.access_token_ttl_seconds;
  return AccessToken{jwt::sign(c, app.signing_key), c.expires_at};
}

}  // namespace velmora::service::auth
