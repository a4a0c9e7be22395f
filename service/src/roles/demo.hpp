#pragma once

#include <string>

#include "db/database.hpp"

// The demo workspace's interviews and the built-in practice templates, so joining and
// practice can be tried on a new installation.
namespace velmora::service::roles {

struct DemoCode {
  const char* code;
  const char* what;
};

// The seeded codes (roles and the personal passcode), for docs and tests.
inline constexpr DemoCode kOpenAudioCode{"K7QM-4D2P", "open audio hiring interview"};
inline constexpr DemoCode kClosedCode{"FN7C-Q2RD", "closed interview (invitation only)"};
inline constexpr DemoCode kPasscode{"PC4T-9WMX", "personal passcode of candidate@example.com"};
inline constexpr DemoCode kVideoCode{"VZ3N-8HKT", "video interview"};
inline constexpr DemoCode kPlacesCode{"LG5A-7QRS", "only from Lagos and Ogun states"};
inline constexpr DemoCode kExtrasCode{"AW8D-3XTP", "attachments, extra time, microphone required"};
inline constexpr DemoCode kPausedCode{"PZ6R-3MWB", "paused interview"};

// Adds the roles, the invited candidate and the templates once (remembered in `meta`);
// returns whether it did. Needs the demo workspace.
bool seed_demo_interviews(db::Connection& db, const std::string& workspace_id,
                          const std::string& now_iso);

// A paused interview, with its own mark so databases seeded before it existed get it too.
bool seed_paused_interview(db::Connection& db, const std::string& workspace_id,
                           const std::string& now_iso);

}  // namespace velmora::service::roles
