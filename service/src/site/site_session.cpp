/*
 * Stores the local site's browser sessions in site_sessions, keyed by the SHA-256 hex of a random
 * cookie token, so the table never holds the cookie itself. load_or_start_session reads the cookie
 * and looks for an unexpired row. If there is none, it purges expired rows and issues a new
 * session. sign_in replaces the row under a fresh id and token but carries over the device
 * request. The form token is an HMAC of the cookie token under the app's signing key, so it stays
 * fixed for one cookie and cannot be computed without that key.
 */
#include "site/site_session.hpp"

#include <chrono>

#include "util/crypto.hpp"
#include "util/ids.hpp"
#include "velmora/common/base64.hpp"

namespace velmora::service::site {
namespace {

constexpr int kLifetimeDays = 30;

std::string cookie_value(const httplib::Request& req) {
  const std::string header = req.get_header_value("Cookie");
  std::size_t pos = 0;
  // The header is split on ';' and leading blanks are trimmed. The first pair named vl_site wins,
  // and "" is returned when there is none.
  while (pos < header.size()) {
    auto end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(pos, end - pos);
    const auto b = part.find_first_not_of(' ');
    if (b != std::string::npos) part = part.substr(b);
    const std::string prefix = std::string(kCookieName) + "=";
    if (part.rfind(prefix, 0) == 0) return part.substr(prefix.size());
    pos = end + 1;
  }
  return {};
}

void issue(db::Connection& db, SiteSession& s, httplib::Response& res, const AppContext& app) {
  s.id = ids::make("sit");
  // 32 random bytes in unpadded base64url are 43 characters, so with the "vlw_" prefix the token
  // is 47 characters, under the 100 limit checked on load.
  s.token = "vlw_" + crypto::random_token(32);
  const auto now = app.now();
  db.run(
      "INSERT INTO site_sessions (id, token_hash, user_id, device_request_id, created_at,"
      " expires_at) VALUES (?, ?, ?, ?, ?, ?)",
      s.id, crypto::sha256_hex(s.token), s.user_id, s.device_request_id, time::format_iso8601(now),
      time::format_iso8601(now + std::chrono::hours(24 * kLifetimeDays)));
  // Max-Age is 30 × 86400 = 2592000 seconds, matching the row's expires_at. SameSite=Strict keeps
  // the cookie off requests that start on other sites.
  res.set_header("Set-Cookie", std::string(kCookieName) + "=" + s.token +
                                   "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                                   std::to_string(kLifetimeDays * 86400));
}

}  // namespace

SiteSession load_or_start_session(db::Connection& db, const httplib::Request& req,
                                  httplib::Response& res, const AppContext& app) {
  SiteSession s;
  const std::string token = cookie_value(req);
  // A token without the "vlw_" prefix, or one of 100 characters or more, skips the query and gets
  // a new session.
  if (token.rfind("vlw_", 0) == 0 && token.size() < 100) {
    auto q = db.query(
        "SELECT id, user_id, device_request_id FROM site_sessions"
        " WHERE token_hash = ? AND expires_at > ?",
        crypto::sha256_hex(token), app.now_iso());
    if (q.step()) {
      s.id = q.text(0);
      s.token = token;
      s.user_id = q.optional_text(1);
      s.device_request_id = q.optional_text(2);
      return s;
    }
  }
  // Expired rows are purged only on this path, when a new session is started.
  db.run("DELETE FROM site_sessions WHERE expires_at <= ?", app.now_iso());
  issue(db, s, res, app);
  return s;
}

void sign_in(db::Connection& db, SiteSession& s, const std::string& user_id, httplib::Response& res,
             const AppContext& app) {
  // The old row is deleted. s still holds device_request_id, so issue writes it into the new row.
  db.run("DELETE FROM site_sessions WHERE id = ?", s.id);
  s.user_id = user_id;
  issue(db, s, res, app);
}

void sign_out(db::Connection& db, SiteSession& s) {
  // Signing out keeps the same row and cookie, so the form token stays valid for later posts.
  db.run("UPDATE site_sessions SET user_id = NULL WHERE id = ?", s.id);
  s.user_id.reset();
}

void set_device_request(db::Connection& db, SiteSession& s, const std::optional<std::string>& id) {
  db.run("UPDATE site_sessions SET device_request_id = ? WHERE id = ?", id, s.id);
  s.device_request_id = id;
}

std::string form_token(const SiteSession& s, const AppContext& app) {
  // The "site-form|" prefix keeps this MAC distinct from any other value signed with the same key.
  return base64::encode_url(crypto::hmac_sha256(app.signing_key, "site-form|" + s.token));
}

bool form_token_ok(const SiteSession& s, const AppContext& app, const std::string& submitted) {
  // An empty submission is refused before any MAC is computed.
  return !submitted.empty() && crypto::constant_time_equal(submitted, form_token(s, app));
}

}  // namespace velmora::service::site
