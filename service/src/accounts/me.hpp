#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "db/database.hpp"
#include "http/json_body.hpp"

// The account record ("me") the app reads on every start, and the changes a person may
// make to their own account.
namespace velmora::service::accounts {

// `user`, `workspace` (null without one), `role` (null without one) and, when an invitation
// to a workspace is waiting, `pendingInvite`.
nlohmann::json me_record(db::Connection& db, const std::string& user_id);

// The workspace part of the record, shared with the workspace endpoints.
nlohmann::json workspace_record(db::Connection& db, const std::string& workspace_id);

// Applies every field present in `body`; throws ApiError 400 naming the first bad field
// before anything is written.
void patch_me(db::Connection& db, const std::string& user_id, const http::JsonObject& body,
              const std::string& now_iso);

// Deletes the account. The last member of a workspace takes the workspace with them; an
// owner who would leave members without an owner is refused (409 owner_required).
void delete_account(db::Connection& db, const std::string& user_id);

}  // namespace velmora::service::accounts
