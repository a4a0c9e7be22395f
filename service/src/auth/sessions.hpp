#pragma once

#include <optional>
#include <string>

#include "db/database.hpp"

// Session tokens: long-lived proof of a device sign-in. The token itself is handed out once
// and never stored; the database keeps its SHA-256.
namespace velmora::service::auth {

struct ClientInfo {
  std::optional<std::string> os;
  std::optional<std::string> app_version;
  std::optional<std::string> device;
};

struct Session {
  std::string id;
  std::string user_id;
};

inline constexpr const char* kSessionTokenPrefix = "vls_";

struct IssuedSession {
  Session session;
  std::string token;
};

IssuedSession create_session(db::Connection& db, const std::string& user_id,
                             const ClientInfo& client, const std::string& now_iso);

// The live session a token belongs to, or nullopt (unknown, revoked, account gone).
std::optional<Session> find_session_by_token(db::Connection& db, const std::string& token);

bool session_is_live(db::Connection& db, const std::string& session_id);

void touch_session(db::Connection& db, const std::string& session_id, const std::string& now_iso);

// Returns whether a live session was revoked.
bool revoke_session(db::Connection& db, const std::string& session_id, const std::string& now_iso);

// Revokes every live session of the account; returns how many.
int revoke_all_sessions(db::Connection& db, const std::string& user_id, const std::string& now_iso);

}  // namespace velmora::service::auth
