/*
 * Keeps device sign-in requests in device_requests and moves each one from PENDING to APPROVED or
 * DENIED, and from APPROVED to DELIVERED. start_device_request stores a hash of a random state and
 * a unique user code. The web side finds the row with find_pending_by_code or find_pending_by_id
 * and settles it with decide_device_request. The app's poll_device_request turns an approval into
 * a session once. Every check measures expiry against the caller's now, so an expired row counts
 * as gone or EXPIRED even if it has not been deleted.
 */
#include "auth/device.hpp"

#include <chrono>

#include "util/crypto.hpp"
#include "util/ids.hpp"

namespace velmora::service::auth {
namespace {

// Uses only the first row. It returns nullopt when there is no row, or when expires_at is
// unparsable or at or before now.
std::optional<PendingRequest> read_pending(db::Statement& s, time::TimePoint now) {
  if (!s.step()) return std::nullopt;
  PendingRequest r;
  r.id = s.text(0);
  r.user_code = s.text(1);
  r.mode = s.text(2);
  r.as_kind = s.optional_text(3);
  r.client.os = s.optional_text(4);
  r.client.app_version = s.optional_text(5);
  r.client.device = s.optional_text(6);
  r.expires_at = s.text(7);
  const auto expires = time::parse_iso8601(r.expires_at);
  if (!expires || *expires <= now) return std::nullopt;
  return r;
}

// The string ends in "AND " so each caller appends one condition; decided rows never match.
constexpr const char* kPendingColumns =
    "SELECT id, user_code, mode, as_kind, client_os, app_version, device, expires_at"
    " FROM device_requests WHERE status = 'PENDING' AND ";

}  // namespace

StartedRequest start_device_request(db::Connection& db, const DeviceStart& start,
                                    time::TimePoint now, int ttl_seconds) {
  const std::string now_iso = time::format_iso8601(now);
  // Lapsed requests are of no use to anyone; clearing them keeps user codes free.
  db.run("DELETE FROM device_requests WHERE expires_at < ?", now_iso);

  StartedRequest out;
  // The raw state goes to the app only; the row keeps its sha256.
  out.state = crypto::random_token(32);
  out.expires_at = time::format_iso8601(now + std::chrono::seconds(ttl_seconds));
  // Tries at most 22 codes (attempts 0 to 21) before throwing. Clashes count any row not yet
  // deleted, not just pending ones.
  for (int attempt = 0;; ++attempt) {
    out.user_code = ids::user_code();
    auto clash = db.query("SELECT 1 FROM device_requests WHERE user_code = ?", out.user_code);
    if (!clash.step()) break;
    if (attempt > 20) throw std::runtime_error("no free user code");
  }
  db.run(
      "INSERT INTO device_requests (id, state_hash, user_code, mode, as_kind, client_os,"
      " app_version, device, status, created_at, expires_at)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'PENDING', ?, ?)",
      ids::make("dev"), crypto::sha256_hex(out.state), out.user_code, start.mode, start.as_kind,
      start.client.os, start.client.app_version, start.client.device, now_iso, out.expires_at);
  return out;
}

std::optional<PollResult> poll_device_request(db::Connection& db, const std::string& state,
                                              time::TimePoint now) {
  auto s = db.query(
      "SELECT id, status, user_id, expires_at, client_os, app_version, device"
      " FROM device_requests WHERE state_hash = ?",
      crypto::sha256_hex(state));
  if (!s.step()) return std::nullopt;
  const std::string id = s.text(0);
  const std::string status = s.text(1);
  const auto user_id = s.optional_text(2);
  const auto expires = time::parse_iso8601(s.text(3));
  const ClientInfo client{s.optional_text(4), s.optional_text(5), s.optional_text(6)};

  // DELIVERED reads as EXPIRED, so polling the same state again never yields a second token.
  if (status == "DELIVERED") return PollResult{"EXPIRED", std::nullopt};
  if (status == "DENIED") return PollResult{"DENIED", std::nullopt};
  // Checked before expiry, so an approval given in time is still delivered when the poll arrives
  // after expires_at. An APPROVED row without a user_id falls through to the expiry check.
  if (status == "APPROVED" && user_id) {
    // The token is made now, so it never sits anywhere in the clear, and only once.
    const auto issued = create_session(db, *user_id, client, time::format_iso8601(now));
    db.run("UPDATE device_requests SET status = 'DELIVERED' WHERE id = ?", id);
    return PollResult{"APPROVED", issued.token};
  }
  // An unparsable expiry counts as expired.
  if (!expires || *expires <= now) return PollResult{"EXPIRED", std::nullopt};
  return PollResult{"PENDING", std::nullopt};
}

std::optional<PendingRequest> find_pending_by_code(db::Connection& db, const std::string& code,
                                                   time::TimePoint now) {
  const std::string normalised = ids::normalise_user_code(code);
  // Input that normalises to nothing returns nullopt without a query.
  if (normalised.empty()) return std::nullopt;
  auto s = db.query(std::string(kPendingColumns) + "user_code = ?", normalised);
  return read_pending(s, now);
}

std::optional<PendingRequest> find_pending_by_id(db::Connection& db, const std::string& id,
                                                 time::TimePoint now) {
  auto s = db.query(std::string(kPendingColumns) + "id = ?", id);
  return read_pending(s, now);
}

bool decide_device_request(db::Connection& db, const std::string& id, bool approve,
                           const std::string& user_id, time::TimePoint now) {
  const std::string now_iso = time::format_iso8601(now);
  // One guarded UPDATE: only a pending, unexpired row changes, so a second or late decision
  // returns false. A denial stores a null user_id.
  return db.run(
             "UPDATE device_requests SET status = ?, user_id = ?, decided_at = ?"
             " WHERE id = ? AND status = 'PENDING' AND expires_at > ?",
             approve ? "APPROVED" : "DENIED",
             approve ? std::optional<std::string>(user_id) : std::nullopt, now_iso, id,
             now_iso) > 0;
}

}  // namespace velmora::service::auth
