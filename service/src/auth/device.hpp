#pragma once

#include <optional>
#include <string>

#include "auth/sessions.hpp"
#include "db/database.hpp"
#include "velmora/common/time.hpp"

// Device sign-in: the app starts a request and polls it with an opaque `state`; a person
// approves it on the local web site after typing the request's user code.
namespace velmora::service::auth {

struct DeviceStart {
  std::string mode = "signin";         // signin | signup
  std::optional<std::string> as_kind;  // "candidate" or none
  ClientInfo client;
};

struct StartedRequest {
  std::string state;      // handed to the app once; stored only as a hash
  std::string user_code;  // XXXX-XXXX
  std::string expires_at;
};

StartedRequest start_device_request(db::Connection& db, const DeviceStart& start,
                                    time::TimePoint now, int ttl_seconds);

struct PollResult {
  std::string status;  // PENDING, APPROVED, DENIED, EXPIRED
  std::optional<std::string> session_token;
};

// nullopt for an unknown state. An approved request hands out its session token exactly
// once; afterwards it reads as EXPIRED.
std::optional<PollResult> poll_device_request(db::Connection& db, const std::string& state,
                                              time::TimePoint now);

struct PendingRequest {
  std::string id;
  std::string user_code;
  std::string mode;
  std::optional<std::string> as_kind;
  ClientInfo client;
  std::string expires_at;
};

// A request still waiting for a decision, by its user code (any spelling the person typed).
std::optional<PendingRequest> find_pending_by_code(db::Connection& db, const std::string& code,
                                                   time::TimePoint now);
std::optional<PendingRequest> find_pending_by_id(db::Connection& db, const std::string& id,
                                                 time::TimePoint now);

// Approves (user_id set) or denies a pending request; false when it is no longer pending.
bool decide_device_request(db::Connection& db, const std::string& id, bool approve,
                           const std::string& user_id, time::TimePoint now);

}  // namespace velmora::service::auth
