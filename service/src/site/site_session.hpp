#pragma once

#include <httplib.h>

#include <optional>
#include <string>

#include "app/context.hpp"
#include "db/database.hpp"

// Browser sessions of the local web site: a random cookie (HttpOnly, SameSite=Strict) whose
// hash is stored, and a form token derived from it so other sites cannot post our forms.
namespace velmora::service::site {

inline constexpr const char* kCookieName = "vl_site";

struct SiteSession {
  std::string id;
  std::string token;  // the cookie value; never stored
  std::optional<std::string> user_id;
  std::optional<std::string> device_request_id;
};

// The visitor's session, starting one (and setting the cookie) when there is none.
SiteSession load_or_start_session(db::Connection& db, const httplib::Request& req,
                                  httplib::Response& res, const AppContext& app);

// Signs the session in as `user_id` under a new cookie, so a token set before sign-in is
// worthless afterwards.
void sign_in(db::Connection& db, SiteSession& s, const std::string& user_id, httplib::Response& res,
             const AppContext& app);
void sign_out(db::Connection& db, SiteSession& s);

void set_device_request(db::Connection& db, SiteSession& s, const std::optional<std::string>& id);

std::string form_token(const SiteSession& s, const AppContext& app);
bool form_token_ok(const SiteSession& s, const AppContext& app, const std::string& submitted);

}  // namespace velmora::service::site
