/*
 * Holds the schema as an ordered list of numbered SQL scripts and brings a database up to the
 * newest of them. The schema_migrations table records one row per applied version; schema_version
 * reads the highest, and migrate runs each newer script together with its record row in one
 * transaction. Version 1 creates accounts, addresses, workspaces, sign-in tokens, the outbox and
 * usage counts. Version 2 adds roles, candidates, interview sessions, attachments, join codes,
 * templates and activity, whose foreign keys point back at version 1's users and workspaces. The
 * ON DELETE rules in both scripts take effect only because every Connection turns foreign_keys on.
 */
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

// Version 2: roles and their candidates, interview sessions (with the interviewer's state,
// the transcript and the scoring), files shared in interviews, e-mail codes for joining,
// practice templates and the workspace activity feed.
constexpr const char* kInterviews = R"sql(
-- One interview configuration. The editor's record is kept whole in record_json; the
-- columns beside it are what lookups and joins need.
CREATE TABLE roles (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  code TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL CHECK (status IN ('OPEN', 'PAUSED', 'CLOSED')),
  record_json TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX roles_workspace ON roles(workspace_id);

CREATE TABLE candidates (
  id TEXT PRIMARY KEY,
  role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  name TEXT NOT NULL,
  email TEXT NOT NULL COLLATE NOCASE,
  phone TEXT,
  details TEXT,
  source TEXT NOT NULL CHECK (source IN ('invite', 'link')),
  stage TEXT NOT NULL CHECK (stage IN ('INVITED', 'NEW', 'SHORTLISTED', 'ADVANCED', 'REJECTED')),
  interview_status TEXT NOT NULL
    CHECK (interview_status IN ('INVITED', 'IN_PROGRESS', 'SCORING', 'COMPLETED', 'EXPIRED')),
  result TEXT CHECK (result IN ('PASS', 'FAIL')),
  score REAL,
  passcode TEXT UNIQUE,            -- personal passcode, XXXX-XXXX; cleared once completed
  invite_token_hash TEXT UNIQUE,   -- the t= token of the invitation link; hash only
  invited_at TEXT,
  completed_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (role_id, email)
);
CREATE INDEX candidates_workspace ON candidates(workspace_id);

-- Interview sessions: real interviews, workspace practice runs and a person's own practice.
CREATE TABLE interview_sessions (
  id TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  purpose TEXT NOT NULL CHECK (purpose IN ('interview', 'team_practice', 'own_practice')),
  role_id TEXT REFERENCES roles(id) ON DELETE CASCADE,
  candidate_id TEXT REFERENCES candidates(id) ON DELETE CASCADE,
  workspace_id TEXT REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id TEXT REFERENCES users(id) ON DELETE CASCADE,
  template_key TEXT,
  from_description INTEGER NOT NULL DEFAULT 0,
  attempt INTEGER NOT NULL DEFAULT 1,
  state TEXT NOT NULL
    CHECK (state IN ('CREATED', 'LIVE', 'ENDED', 'SCORING', 'SCORED', 'ABANDONED', 'FAILED')),
  role_json TEXT NOT NULL,         -- the role as it was when the session began
  company_json TEXT NOT NULL,      -- name, about, logo, closing message
  persona_json TEXT NOT NULL,
  client_json TEXT NOT NULL DEFAULT '{}',
  duration_min INTEGER NOT NULL,
  extra_min INTEGER NOT NULL DEFAULT 0,
  live_at TEXT,
  ended_at TEXT,
  paused_since TEXT,
  paused_sec INTEGER NOT NULL DEFAULT 0,
  devices_json TEXT NOT NULL DEFAULT '{}',
  interviewer_json TEXT NOT NULL DEFAULT '{}',
  transcript_json TEXT NOT NULL DEFAULT '[]',
  scoring_json TEXT,
  scoring_error TEXT,
  rating INTEGER,
  feedback TEXT,
  opened_at TEXT,
  last_seen_at TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX interview_sessions_candidate ON interview_sessions(candidate_id);
CREATE INDEX interview_sessions_user ON interview_sessions(user_id);

-- Files shared in an interview (source 'candidate') or added by the team ('team'). The
-- stored file is named by its id in the data folder, never by the client's name.
CREATE TABLE attachments (
  id TEXT PRIMARY KEY,
  file_id TEXT NOT NULL,           -- the stored file; a reused document shares it
  session_id TEXT REFERENCES interview_sessions(id) ON DELETE CASCADE,
  candidate_id TEXT REFERENCES candidates(id) ON DELETE CASCADE,
  user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  source TEXT NOT NULL CHECK (source IN ('candidate', 'team')),
  name TEXT NOT NULL,
  mime TEXT NOT NULL,
  size INTEGER NOT NULL,
  at_sec INTEGER,
  created_at TEXT NOT NULL
);
CREATE INDEX attachments_session ON attachments(session_id);
CREATE INDEX attachments_user ON attachments(user_id);

-- Six-digit codes that confirm an address before joining; hashes only.
CREATE TABLE join_email_codes (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  email TEXT NOT NULL COLLATE NOCASE,
  code_hash TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL
);
CREATE INDEX join_email_codes_user ON join_email_codes(user_id, email);

-- Ready-made interviews: the product's own (source 'builtin', keys 'builtin:…') and teams'.
CREATE TABLE templates (
  key TEXT PRIMARY KEY,
  source TEXT NOT NULL CHECK (source IN ('builtin', 'team')),
  workspace_id TEXT REFERENCES workspaces(id) ON DELETE CASCADE,
  record_json TEXT NOT NULL,
  created_at TEXT NOT NULL
);

CREATE TABLE activity (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  message TEXT NOT NULL,
  candidate_id TEXT REFERENCES candidates(id) ON DELETE CASCADE,
  role_id TEXT REFERENCES roles(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL
);
CREATE INDEX activity_workspace ON activity(workspace_id, created_at);
)sql";

}  // namespace

// Built once, on first call. Entries must stay in ascending version order: migrate takes the last
// entry as the newest version and applies scripts in list order. A schema change goes in a new
// entry with the next number, because a database that has recorded a version never runs that
// script again, so an edit to an applied script would not reach it.
const std::vector<Migration>& migrations() {
  static const std::vector<Migration> list = {
      {1, "accounts", kAccounts},
      {2, "interviews", kInterviews},
  };
  return list;
}

// Creates the bookkeeping table if it is absent, so a new database reports 0: COALESCE turns MAX
// over an empty table from NULL into 0. The aggregate returns exactly one row, so the result of
// step() is not checked.
int schema_version(Connection& conn) {
  conn.exec_script(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)");
  auto s = conn.query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  s.step();
  return static_cast<int>(s.integer(0));
}

// Returns the version the database is at afterwards. A SQLite failure surfaces as DbError, and a
// schema newer than this build as std::runtime_error.
int migrate(Connection& conn) {
  int current = schema_version(conn);
  // An empty list counts as version 0.
  const int newest = migrations().empty() ? 0 : migrations().back().version;
  // A database recorded at version 3 is refused by this list, whose last version is 2, rather than
  // run with tables this build does not know.
  if (current > newest) {
    throw std::runtime_error("database schema version " + std::to_string(current) +
                             " is newer than this build knows (" + std::to_string(newest) + ")");
  }
  // Example: a database at version 1 skips the first entry, runs kInterviews, records 2 and
  // returns 2; a new database at 0 runs both scripts in turn, each in its own transaction.
  for (const auto& m : migrations()) {
    if (m.version <= current) continue;
    // The script and its schema_migrations row commit together. If the script throws, the
    // Transaction destructor rolls both back and the version stays unrecorded, so the next start
    // retries the same script on a clean schema. Its CREATE TABLE statements have no IF NOT
    // EXISTS, so tables left behind would make that retry fail.
    Transaction tx(conn);
    conn.exec_script(m.sql);
    // applied_at records when the version was applied.
    conn.run("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)",
             m.version, m.name, time::format_iso8601(time::now_utc()));
    tx.commit();
    // Advanced only after a commit, so the return value is the last version actually applied.
    current = m.version;
  }
  return current;
}

}  // namespace velmora::service::db
