#pragma once

#include <string>
#include <vector>

#include "db/database.hpp"

// Demo data for a new installation, so every page has something to show.
namespace velmora::service::db {

struct SeedAccount {
  const char* email;
  const char* name;
  const char* kind;  // HIRING or CANDIDATE
  const char* role;  // OWNER, ADMIN, MEMBER, or nullptr outside the workspace
};

inline constexpr const char* kSeedWorkspaceName = "Harbour & Pine Ltd";

const std::vector<SeedAccount>& seed_accounts();

// Adds the demo workspace and accounts once per database (remembered in `meta`); returns
// whether it did.
bool seed_if_new(Connection& conn, const std::string& now_iso, const std::string& site_url);

}  // namespace velmora::service::db
