#include "api/routes.hpp"

namespace velmora::service::api {

void register_public_routes(http::Router& r) {
  r.get("/v1/client-config", [](http::RequestContext& ctx) {
    ctx.json(200, {{"appUrl", ctx.app.site_url},
                   {"desktop", {{"latestVersion", ctx.app.settings.latest_version}}}});
  });

  r.get("/v1/public/geo", [](http::RequestContext& ctx) {
    // Nothing here looks addresses up: the country is whatever this installation is set to.
    ctx.json(200, {{"country", ctx.app.settings.geo_country}});
  });

  r.get("/v1/status", [](http::RequestContext& ctx) {
    // The interviewer is scripted and runs in this process, so it is up whenever we are.
    ctx.json(200, {{"ai", "up"}});
  });
}

}  // namespace velmora::service::api
