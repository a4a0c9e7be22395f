#pragma once

#include <optional>
#include <string>

#include "auth/sessions.hpp"
#include "http/router.hpp"

// Who is calling. Account calls carry an access token (a JWT); only the token exchange and
// sign-out carry the session token itself.
namespace velmora::service::auth {

struct Caller {
  std::string user_id;
  std::string session_id;
};

// The bearer value of the Authorization header, if any.
std::optional<std::string> bearer_token(const httplib::Request& req);

// 401 unless the request carries a valid, unexpired access token whose session is live.
Caller require_user(http::RequestContext& ctx);

// The caller when a valid access token is present, else nullopt. For calls that work
// without an account: clients send whatever token they hold, even an expired one, and such
// a call then simply runs as anonymous.
std::optional<Caller> optional_user(http::RequestContext& ctx);

// 401 unless the request carries a live session token.
Session require_session_token(http::RequestContext& ctx);

enum class WorkspaceRole { member = 0, admin = 1, owner = 2 };

struct Membership {
  std::string workspace_id;
  std::string role;  // OWNER, ADMIN, MEMBER
};

std::optional<Membership> membership_of(db::Connection& db, const std::string& user_id);

// 403 unless the caller belongs to a workspace with at least `least` rights; returns it.
Membership require_workspace_role(db::Connection& db, const Caller& caller, WorkspaceRole least);

// A fresh access token for a session.
struct AccessToken {
  std::string token;
  long long expires_at;  // seconds
};
AccessToken issue_access_token(const AppContext& app, const Session& session);

}  // namespace velmora::service::auth
