#pragma once

#include "http/router.hpp"

// Each group of /v1/ endpoints registers itself on the API router.
namespace velmora::service::api {

void register_auth_routes(http::Router& r);
void register_me_routes(http::Router& r);
void register_public_routes(http::Router& r);
void register_usage_routes(http::Router& r);
void register_join_routes(http::Router& r);
void register_session_routes(http::Router& r);
void register_practice_routes(http::Router& r);

// All of the above; new groups are added here.
void register_all(http::Router& r);

}  // namespace velmora::service::api
