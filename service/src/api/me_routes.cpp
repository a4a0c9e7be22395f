/*
 * Serves the signed-in caller's own account at /v1/me. Each handler first requires a user, then
 * reads, patches or deletes that user's account. The patch answers with the record read again
 * after the change, and deletion answers with no content.
 */
#include "accounts/me.hpp"
#include "api/routes.hpp"
#include "auth/guard.hpp"
#include "http/json_body.hpp"

namespace velmora::service::api {

void register_me_routes(http::Router& r) {
  r.get("/v1/me", [](http::RequestContext& ctx) {
    const auto caller = auth::require_user(ctx);
    ctx.json(200, accounts::me_record(ctx.db, caller.user_id));
  });

  r.patch("/v1/me", [](http::RequestContext& ctx) {
    const auto caller = auth::require_user(ctx);
    const auto body_value = http::JsonObject::parse_body(ctx.req);
    accounts::patch_me(ctx.db, caller.user_id, http::JsonObject(body_value), ctx.app.now_iso());
    ctx.json(200, accounts::me_record(ctx.db, caller.user_id));
  });

  r.del("/v1/me", [](http::RequestContext& ctx) {
    const auto caller = auth::require_user(ctx);
    accounts::delete_account(ctx.db, caller.user_id);
    ctx.no_content();
  });
}

}  // namespace velmora::service::api
