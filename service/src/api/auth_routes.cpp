/*
 * HTTP handlers for device sign-in and session management. device_start opens a request and gives
 * the app a site address and a user code. The app then polls with its state until a session token
 * appears, and exchanges that session token for access tokens. Sign-out revokes one session or all
 * of a user's sessions, and two mail routes send password-reset and confirmation e-mails under one
 * shared rate-limit key.
 */
#include "accounts/email_links.hpp"
#include "accounts/users.hpp"
#include "api/routes.hpp"
#include "auth/device.hpp"
#include "auth/guard.hpp"
#include "http/errors.hpp"
#include "http/json_body.hpp"

namespace velmora::service::api {
namespace {

using http::Access;
using http::JsonObject;
using http::RequestContext;
using nlohmann::json;

// Scales the configured per-minute limit; for example, with 60, a share of 0.5 gives 30 and 1.0/6
// gives 10.
double limit_of(const RequestContext& ctx, double share = 1.0) {
  return ctx.app.settings.rate_limit_per_minute * share;
}

void device_start(RequestContext& ctx) {
  ctx.limit("device-start", limit_of(ctx, 0.5));
  const json body_value = JsonObject::parse_body(ctx.req);
  const JsonObject body(body_value);
  auth::DeviceStart start;
  // The app sends `client` as its platform name with `appVersion` and `device` beside it;
  // the grouped form {"client":{"os","appVersion","device"}} of other calls works too.
  if (body.has("client") && body.raw()["client"].is_string()) {
    start.client.os = body.text("client", {1, 40});
    start.client.app_version = body.optional_text("appVersion", {0, 40});
    start.client.device = body.optional_text("device", {0, 40});
  } else {
    const JsonObject client = body.object("client");
    start.client.os = client.text("os", {1, 40});
    start.client.app_version = client.optional_text("appVersion", {0, 40});
    start.client.device = client.optional_text("device", {0, 40});
  }
  // mode defaults to signin, and as is either absent or candidate.
  start.mode = body.optional_choice("mode", {"signin", "signup"}).value_or("signin");
  start.as_kind = body.optional_choice("as", {"candidate"});

  const auto started = auth::start_device_request(ctx.db, start, ctx.app.now(),
                                                  ctx.app.settings.device_request_ttl_seconds);
  std::string url = ctx.app.site_url + "/device";
  // Example: signup as a candidate gives <site>/device?mode=signup&as=candidate, while plain
  // signin gives <site>/device with no query.
  std::string query;
  if (start.mode == "signup") query += "mode=signup";
  if (start.as_kind) query += std::string(query.empty() ? "" : "&") + "as=candidate";
  if (!query.empty()) url += "?" + query;
  ctx.json(200, {{"authorizeUrl", url},
                 {"userCode", started.user_code},
                 {"state", started.state},
                 {"expiresAt", started.expires_at}});
}

void device_poll(RequestContext& ctx) {
  ctx.limit("device-poll", limit_of(ctx));
  // state must be present, non-empty and at most 200 characters before the database is touched. A
  // state for which poll_device_request finds nothing answers 404.
  if (!ctx.req.has_param("state")) throw http::invalid_field("state", "required");
  const std::string state = ctx.req.get_param_value("state");
  if (state.empty()) throw http::invalid_field("state", "required");
  if (state.size() > 200) throw http::invalid_field("state", "length");
  const auto result = auth::poll_device_request(ctx.db, state, ctx.app.now());
  if (!result) throw http::not_found();
  json out = {{"status", result->status}};
  // sessionToken is added only once the poll result carries one; until then the app sees only the
  // status.
  if (result->session_token) out["sessionToken"] = *result->session_token;
  ctx.json(200, out);
}

void token_exchange(RequestContext& ctx) {
  ctx.limit("token", limit_of(ctx));
  const auto session = auth::require_session_token(ctx);
  // The session is touched before a token is issued, so each exchange counts as use of that
  // session. expires_at is in seconds and is sent back as ISO 8601.
  auth::touch_session(ctx.db, session.id, ctx.app.now_iso());
  const auto access = auth::issue_access_token(ctx.app, session);
  ctx.json(200, {{"token", access.token},
                 {"expiresAt",
                  time::format_iso8601(time::TimePoint(std::chrono::seconds(access.expires_at)))}});
}

void sign_out(RequestContext& ctx) {
  const auto session = auth::require_session_token(ctx);
  auth::revoke_session(ctx.db, session.id, ctx.app.now_iso());
  ctx.no_content();
}

void sign_out_all(RequestContext& ctx) {
  const auto caller = auth::require_user(ctx);
  const int revoked = auth::revoke_all_sessions(ctx.db, caller.user_id, ctx.app.now_iso());
  ctx.json(200, {{"revoked", revoked}});
}

void password_reset(RequestContext& ctx) {
  // The limit is taken before the body is read, so malformed or refused requests still count.
  // verify_email uses the same account-mail key.
  ctx.limit("account-mail", limit_of(ctx, 1.0 / 6));
  const auto caller = auth::optional_user(ctx);
  const json body_value = JsonObject::parse_body(ctx.req);
  const JsonObject body(body_value);
  const std::string email = body.text("email", {3, 254});
  if (!accounts::valid_email(email)) throw http::invalid_field("email", "value");
  // An anonymous caller may name any valid address. A signed-in caller who names someone else's
  // address, or an unknown one, gets 403.
  if (caller) {
    // Signed in, a person may only ask for their own account.
    const auto owner = accounts::find_user_by_email(ctx.db, email);
    if (!owner || owner->id != caller->user_id) throw http::forbidden();
  }
  accounts::send_password_reset(ctx.db, email, ctx.app.site_url, ctx.app.now());
  ctx.json(202, {{"accepted", true}});
}

void verify_email(RequestContext& ctx) {
  // The user is required before the limit is taken, so unauthenticated calls fail without using up
  // the account-mail allowance.
  const auto caller = auth::require_user(ctx);
  ctx.limit("account-mail", limit_of(ctx, 1.0 / 6));
  accounts::send_email_confirmation(ctx.db, caller.user_id, ctx.app.site_url, ctx.app.now());
  ctx.json(202, {{"sent", true}});
}

}  // namespace

void register_auth_routes(http::Router& r) {
  r.post("/v1/auth/device/start", device_start);
  r.get("/v1/auth/device/poll", device_poll, Access::write);
  r.get("/v1/auth/token", token_exchange, Access::write);
  r.post("/v1/auth/sign-out", sign_out);
  r.post("/v1/auth/signout-all", sign_out_all);
  r.post("/v1/auth/password-reset", password_reset);
  r.post("/v1/auth/verify-email", verify_email);
}

}  // namespace velmora::service::api
