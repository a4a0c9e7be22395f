#pragma once

#include <optional>
#include <string>

#include "db/database.hpp"

// Accounts, their e-mail addresses, workspaces, memberships and workspace invitations.
namespace velmora::service::accounts {

struct NewUser {
  std::string name;
  std::string email;
  std::string account_kind;  // HIRING or CANDIDATE
  std::optional<std::string> country;
  bool email_verified = false;
};

struct User {
  std::string id;
  std::string name;
  std::string email;  // the primary address
  std::string account_kind;
  bool email_verified = false;
};

// A plausible address: one '@', no blanks or control characters, a dotted domain.
bool valid_email(const std::string& email);

// Throws ApiError 409 email_taken when any account already uses the address.
std::string create_user(db::Connection& db, const NewUser& u, const std::string& now_iso);

std::optional<User> find_user(db::Connection& db, const std::string& user_id);
// By any of the account's addresses, ignoring case.
std::optional<User> find_user_by_email(db::Connection& db, const std::string& email);

std::string create_workspace(db::Connection& db, const std::string& owner_id,
                             const std::string& name, const std::string& now_iso);

void add_member(db::Connection& db, const std::string& workspace_id, const std::string& user_id,
                const std::string& role, const std::string& now_iso);

struct Invite {
  std::string id;
  std::string workspace_id;
  std::string workspace_name;
  std::string email;
  std::string role;
};

inline constexpr const char* kInviteTokenPrefix = "vli_";

// Creates an invitation and returns its secret token (only its hash is kept).
std::string create_invite(db::Connection& db, const std::string& workspace_id,
                          const std::string& email, const std::string& role,
                          const std::optional<std::string>& invited_by, const std::string& now_iso);

// An open invitation by its secret token, or by its id when `user_id` holds one of the
// invited addresses (the app only knows the id).
std::optional<Invite> find_open_invite(db::Connection& db, const std::string& token_or_id,
                                       const std::optional<std::string>& user_id);

// The newest open invitation to any of the account's addresses.
std::optional<Invite> pending_invite_for(db::Connection& db, const std::string& user_id);

void mark_invite_accepted(db::Connection& db, const std::string& invite_id,
                          const std::string& now_iso);

}  // namespace velmora::service::accounts
