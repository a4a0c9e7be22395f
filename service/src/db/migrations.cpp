#include "db/migrations.hpp"

#include <string>

#include "velmora/common/time.hpp"

namespace velmora::service::db {
namespace {

// Version 1: accounts, workspaces, tokens, device sign-in, the local outbox and usage counts.
constexpr const char* kAccounts = R"sql(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  account_kind TEXT NOT NULL CHECK (account_kind IN ('HIRING', 'CANDIDATE')),
  country TEXT,
  personalize INTEGER NOT NULL DEFAULT 1,
  title TEXT,
  gender TEXT CHECK (gender IN ('MALE', 'FEMALE', 'OTHER', 'PREFER_NOT_TO_SAY')),
  photo_url TEXT,
  profile_json TEXT NOT NULL DEFAULT '{}',
  candidate_notify_json TEXT NOT NULL DEFAULT '{"reminders":true}',
  notify_json TEXT NOT NULL
    DEFAULT '{"interviewCompleted":true,"dailySummary":true,"teamActivity":true}',
  name_changed_at TEXT,
  created_at TEXT NOT NULL
);

-- Every address of an account; exactly one is the primary (sign-in) address.
CREATE TABLE user_emails (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  email TEXT NOT NULL COLLATE NOCASE UNIQUE,
  is_primary INTEGER NOT NULL DEFAULT 0,
  verified_at TEXT,
  created_at TEXT NOT NULL
);
CREATE UNIQUE INDEX user_emails_one_primary ON user_emails(user_id) WHERE is_primary = 1;

CREATE TABLE workspaces (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  logo_url TEXT,
  website TEXT,
  industry TEXT,
  size TEXT,
  about TEXT,
  retention_months INTEGER,
  interviewer_json TEXT NOT NULL
    DEFAULT '{"persona":"amara","tone":"warm","voice":null,"closingMessage":null}',
  created_at TEXT NOT NULL
);

-- An account belongs to at most one workspace (the account record names one).
CREATE TABLE memberships (
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL UNIQUE REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL CHECK (role IN ('OWNER', 'ADMIN', 'MEMBER')),
  created_at TEXT NOT NULL,
  last_active_at TEXT,
  PRIMARY KEY (workspace_id, user_id)
);

CREATE TABLE workspace_invites (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  email TEXT NOT NULL COLLATE NOCASE,
  role TEXT NOT NULL CHECK (role IN ('OWNER', 'ADMIN', 'MEMBER')),
  token_hash TEXT NOT NULL UNIQUE,
  invited_by TEXT REFERENCES users(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL,
  accepted_at TEXT,
  revoked_at TEXT
);
CREATE INDEX workspace_invites_email ON workspace_invites(email);

-- Long-lived session tokens; only their SHA-256 is kept.
CREATE TABLE sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,
  client_os TEXT,
  app_version TEXT,
  device TEXT,
  created_at TEXT NOT NULL,
  last_used_at TEXT,
  revoked_at TEXT
);
CREATE INDEX sessions_user ON sessions(user_id);

-- Device sign-in requests. The poll value (`state`) is kept only as a hash.
CREATE TABLE device_requests (
  id TEXT PRIMARY KEY,
  state_hash TEXT NOT NULL UNIQUE,
  user_code TEXT NOT NULL UNIQUE,
  mode TEXT NOT NULL CHECK (mode IN ('signin', 'signup')),
  as_kind TEXT,
  client_os TEXT,
  app_version TEXT,
  device TEXT,
  status TEXT NOT NULL CHECK (status IN ('PENDING', 'APPROVED', 'DENIED', 'DELIVERED')),
  user_id TEXT REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  decided_at TEXT
);

-- Browser sessions of the local web site (approval page, onboarding, invitations).
CREATE TABLE site_sessions (
  id TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  user_id TEXT REFERENCES users(id) ON DELETE CASCADE,
  device_request_id TEXT REFERENCES device_requests(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL
);

-- One-use links sent by e-mail (address confirmation); hashes only.
CREATE TABLE email_tokens (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  email TEXT NOT NULL COLLATE NOCASE,
  purpose TEXT NOT NULL,
  token_hash TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  used_at TEXT
);

-- Every e-mail the service would send, readable on the local web site.
CREATE TABLE outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  to_email TEXT NOT NULL,
  kind TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  link TEXT,
  created_at TEXT NOT NULL
);

-- Usage events are only counted, per channel, name and UTC day.
CREATE TABLE event_counts (
  channel TEXT NOT NULL,
  name TEXT NOT NULL,
  day TEXT NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY (channel, name, day)
);

CREATE TABLE meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql";

}  // namespace

const std::vector<Migration>& migrations() {
  static const std::vector<Migration> list = {
      {1, "accounts", kAccounts},
  };
  return list;
}

int schema_version(Connection& conn) {
  conn.exec_script(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)");
  auto s = conn.query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  s.step();
  return static_cast<int>(s.integer(0));
}

int migrate(Connection& conn) {
  int current = schema_version(conn);
  const int newest = migrations().empty() ? 0 : migrations().back().version;
  if (current > newest) {
    throw std::runtime_error("database schema version " + std::to_string(current) +
                             " is newer than this build knows (" + std::to_string(newest) + ")");
  }
  for (const auto& m : migrations()) {
    if (m.version <= current) continue;
    Transaction tx(conn);
    conn.exec_script(m.sql);
    conn.run("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)",
             m.version, m.name, time::format_iso8601(time::now_utc()));
    tx.commit();
    current = m.version;
  }
  return current;
}

}  // namespace velmora::service::db
