#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db/database.hpp"

// Roles (interview configurations) and their candidates, as far as joining and running an
// interview need them. The role record is stored whole; code and status sit beside it.
namespace velmora::service::roles {

struct Role {
  std::string id;
  std::string workspace_id;
  std::string code;    // XXXX-XXXX
  std::string status;  // OPEN, PAUSED, CLOSED
  nlohmann::json record;
};

// The editor's defaults laid under `record` (kind, durationMin, format, rubric, passMark…).
nlohmann::json with_defaults(nlohmann::json record);

// Stores a new role; a `code` of "" gets a fresh random one. Returns the role.
Role create_role(db::Connection& db, const std::string& workspace_id, nlohmann::json record,
                 const std::string& status, const std::string& code, const std::string& now_iso);

std::optional<Role> find_role(db::Connection& db, const std::string& id);
// `code` must already be normalised (XXXX-XXXX).
std::optional<Role> find_role_by_code(db::Connection& db, const std::string& code);

// The record with id, code and status filled in.
nlohmann::json role_record(const Role& role);

struct Candidate {
  std::string id;
  std::string role_id;
  std::string workspace_id;
  std::optional<std::string> user_id;
  std::string name;
  std::string email;
  std::optional<std::string> phone;
  std::string source;  // invite, link
  std::string stage;
  std::string interview_status;
  std::optional<std::string> passcode;
};

std::optional<Candidate> find_candidate(db::Connection& db, const std::string& id);
std::optional<Candidate> find_candidate_by_passcode(db::Connection& db, const std::string& code);
std::optional<Candidate> find_candidate_by_email(db::Connection& db, const std::string& role_id,
                                                 const std::string& email);
// By the secret token of an invitation link (only its hash is stored).
std::optional<Candidate> find_candidate_by_invite_token(db::Connection& db,
                                                        const std::string& role_id,
                                                        const std::string& token);

struct AddedCandidate {
  Candidate candidate;
  std::string invite_token;  // for the invitation link's t= parameter; shown once
};

// A candidate the workspace adds: stage INVITED, a personal passcode and an invitation
// token. `passcode` "" picks a fresh one.
AddedCandidate add_invited_candidate(db::Connection& db, const Role& role, const std::string& name,
                                     const std::string& email,
                                     const std::optional<std::string>& phone,
                                     const std::string& passcode, const std::string& now_iso);

// A candidate who came by the shared link or code.
Candidate add_link_candidate(db::Connection& db, const Role& role, const std::string& name,
                             const std::string& email, const std::optional<std::string>& phone,
                             const std::string& now_iso);

// The organisation as sessions and the join flow show it: name, logoUrl, badge, about,
// persona (the workspace's interviewer) and closingMessage (null when none is set).
nlohmann::json company_record(db::Connection& db, const std::string& workspace_id);

// A fresh code not used by any role or passcode.
std::string fresh_code(db::Connection& db);

}  // namespace velmora::service::roles
