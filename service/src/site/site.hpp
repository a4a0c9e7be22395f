#pragma once

#include <httplib.h>

#include <functional>
#include <optional>
#include <string>

#include "accounts/users.hpp"
#include "app/context.hpp"
#include "site/site_session.hpp"

// The local web site on its own port: device approval, sign-in and account creation, the
// outbox, workspace set-up, invitations and the plain pages the app links to.
namespace velmora::service::site {

void register_site(httplib::Server& server, AppContext& app);

struct SiteRequest {
  const httplib::Request& req;
  httplib::Response& res;
  db::Connection& db;
  AppContext& app;
  SiteSession session;

  void html(int status, const std::string& title, const std::string& body);
  void redirect(const std::string& to);
  // A hidden input with the form token; every form on the site carries one.
  std::string form_field() const;
  std::optional<accounts::User> user();
  std::string param(const char* name) const;
  std::string match(std::size_t n) const { return req.matches[static_cast<long>(n)].str(); }
  void limit(const char* bucket, double share);
};

using SiteHandler = std::function<void(SiteRequest&)>;

class SiteRouter {
 public:
  SiteRouter(httplib::Server& server, AppContext& app) : server_(server), app_(app) {}
  void get(const std::string& pattern, SiteHandler h);
  // Refuses a post without this visitor's form token before the handler runs.
  void post(const std::string& pattern, SiteHandler h);

 private:
  httplib::Server::Handler wrap(SiteHandler h, bool is_post);
  httplib::Server& server_;
  AppContext& app_;
};

// A path on this site to continue to after sign-in; anything else becomes "/".
std::string safe_next(const std::string& next);

// The sign-in and account-creation forms, returning to `next` afterwards.
std::string sign_in_forms(const SiteRequest& r, const std::string& next,
                          const std::string& preselect_kind, const std::string& error = {},
                          bool signup_first = false);

void register_auth_pages(SiteRouter& r);
void register_account_pages(SiteRouter& r);
void register_info_pages(SiteRouter& r);

}  // namespace velmora::service::site
