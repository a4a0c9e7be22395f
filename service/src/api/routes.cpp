/*
 * Puts every /v1/ endpoint group on one router by calling each group's register function in turn.
 */
#include "api/routes.hpp"

namespace velmora::service::api {

void register_all(http::Router& r) {
  register_public_routes(r);
  register_auth_routes(r);
  register_me_routes(r);
  register_usage_routes(r);
  register_join_routes(r);
  register_session_routes(r);
  register_practice_routes(r);
}

}  // namespace velmora::service::api
