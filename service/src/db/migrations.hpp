#pragma once

#include <vector>

#include "db/database.hpp"

// Schema versions live in code, applied in order, each in its own transaction. A version
// once released is never edited: later changes are new entries at the end of the list.
namespace velmora::service::db {

struct Migration {
  int version;
  const char* name;
  const char* sql;
};

const std::vector<Migration>& migrations();

// The highest version applied to this database (0 for an empty one).
int schema_version(Connection& conn);

// Brings the database up to the newest version; returns it. Refuses a database written by a
// newer build rather than guessing at a schema it does not know.
int migrate(Connection& conn);

}  // namespace velmora::service::db
