/*
 * Connects the local site to an httplib server. A pre-routing host check, an error handler and an
 * exception handler all render the same HTML error page, and every route is registered through a
 * SiteRouter that wraps its handler. The wrapper leases a database connection, opens a
 * transaction, loads or starts the visitor's session, checks the form token on posts, runs the
 * page handler and then commits. An ApiError or any other exception skips the commit and replaces
 * the response with an error page. SiteRequest gives handlers helpers for rendering, redirecting,
 * form tokens, parameters and rate limiting, and each response it builds carries the same security
 * headers.
 */
#include "site/site.hpp"

#include "http/errors.hpp"
#include "http/messages.hpp"
#include "http/router.hpp"
#include "site/html.hpp"
#include "velmora/common/log.hpp"

namespace velmora::service::site {
namespace {

void security_headers(httplib::Response& res) {
  // default-src 'none' blocks scripts and outside resources. Pages may use only inline styles,
  // images from this site or data: URLs, and forms that post back to this site.
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' data:; "
                 "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("X-Content-Type-Options", "nosniff");
  // Links in e-mails carry tokens in their query; keep them out of Referer headers.
  res.set_header("Referrer-Policy", "no-referrer");
  // no-store keeps pages that show passcodes and confirmation links out of the browser cache.
  res.set_header("Cache-Control", "no-store");
}

void error_page(httplib::Response& res, int status, const std::string& code) {
  // The visitor sees the base-locale text for the error code, escaped. The heading tells a 404
  // apart from every other status.
  const std::string text = messages::text(messages::kBaseLocale, code);
  security_headers(res);
  res.status = status;
  res.set_content(html::page(status == 404 ? "Not found" : "Something went wrong",
                             "<p>" + html::escape(text) + "</p><p><a href=\"/\">Home</a></p>"),
                  "text/html; charset=utf-8");
}

}  // namespace

void SiteRequest::html(int status, const std::string& title, const std::string& body) {
  security_headers(res);
  res.status = status;
  res.set_content(html::page(title, body), "text/html; charset=utf-8");
}

void SiteRequest::redirect(const std::string& to) {
  security_headers(res);
  // A 303 makes the browser follow with a GET, so reloading after a form post does not send the
  // form again.
  res.status = 303;
  res.set_header("Location", to);
}

std::string SiteRequest::form_field() const {
  // The value is derived from the session's cookie token, so it changes whenever issue gives the
  // session a new cookie, as sign_in does.
  return "<input type=\"hidden\" name=\"form_token\" value=\"" +
         html::escape(form_token(session, app)) + "\">";
}

std::optional<accounts::User> SiteRequest::user() {
  // An anonymous session returns nullopt without querying the database.
  if (!session.user_id) return std::nullopt;
  return accounts::find_user(db, *session.user_id);
}

std::string SiteRequest::param(const char* name) const {
  // A missing parameter and an empty one both come back as "".
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

void SiteRequest::limit(const char* bucket, double share) {
  int retry = 0;
  // The allowance is a fraction of the per-minute setting, kept per bucket and remote address. For
  // example, 60 per minute with share 0.25 gives 15. allow fills retry, which is carried into the
  // 429.
  if (!app.limiter.allow(bucket, req.remote_addr, app.settings.rate_limit_per_minute * share,
                         retry)) {
    throw http::rate_limited(retry);
  }
}

std::string safe_next(const std::string& next) {
  // Only paths that start with a single "/" pass. "//host" and backslashes are refused because
  // browsers can read them as another host, and anything over 300 bytes also becomes "/".
  if (next.empty() || next.size() > 300 || next[0] != '/' || next.rfind("//", 0) == 0 ||
      next.find('\\') != std::string::npos) {
    return "/";
  }
  for (unsigned char c : next) {
    // Control bytes, including CR and LF, send the visitor to "/" instead, so the value never puts
    // a line break into a Location header.
    if (c < 0x20 || c == 0x7f) return "/";
  }
  return next;
}

httplib::Server::Handler SiteRouter::wrap(SiteHandler h, bool is_post) {
  // The router is a short-lived helper; handlers hold the context, which outlives the server.
  return [&app_ = app_, h = std::move(h), is_post](const httplib::Request& req,
                                                   httplib::Response& res) {
    try {
      // The lease and the transaction live only inside the try block. A throw from anywhere below
      // skips tx.commit().
      auto lease = app_.db.acquire();
      db::Transaction tx(*lease);
      SiteRequest r{req, res, *lease, app_, {}};
      // The session is loaded inside the transaction, so a session row issued here is committed
      // together with the handler's writes.
      r.session = load_or_start_session(*lease, req, res, app_);
      // A post whose session was only just issued cannot carry a matching token, so it gets a 403.
      // The handler never runs for a rejected post.
      if (is_post && !form_token_ok(r.session, app_, r.param("form_token"))) {
        throw http::forbidden();
      }
      h(r);
      tx.commit();
    } catch (const http::ApiError& e) {
      // The retryAfter detail from SiteRequest::limit becomes the standard Retry-After header.
      if (e.status() == 429 && e.details().contains("retryAfter")) {
        res.set_header("Retry-After", std::to_string(e.details()["retryAfter"].get<int>()));
      }
      // The commit was skipped, so a redirect or a new session cookie set before the throw would
      // point to work that was never saved. Both headers are removed before the error page is
      // drawn.
      res.headers.erase("Location");
      res.headers.erase("Set-Cookie");
      error_page(res, e.status(), e.code());
    } catch (const std::exception& e) {
      // Unexpected exceptions are logged with method and path. The visitor sees only the generic
      // 500 page.
      log::error("site", req.method + " " + req.path + " failed: " + e.what());
      res.headers.erase("Location");
      res.headers.erase("Set-Cookie");
      error_page(res, 500, "internal");
    }
  };
}

void SiteRouter::get(const std::string& pattern, SiteHandler h) {
  server_.Get(pattern, wrap(std::move(h), false));
}

void SiteRouter::post(const std::string& pattern, SiteHandler h) {
  server_.Post(pattern, wrap(std::move(h), true));
}

void register_site(httplib::Server& server, AppContext& app) {
  // Forms only: nothing on the site needs more than this.
  server.set_payload_max_length(64 * 1024);
  server.set_pre_routing_handler([&app](const httplib::Request& req, httplib::Response& res) {
    http::mark_request_start();
    // A request with a disallowed Host header gets a 403 before any route, session or database
    // work.
    if (!http::host_allowed(app, req)) {
      error_page(res, 403, "host_not_allowed");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // A response that already has a body, such as a page a handler drew, is left alone. Only
        // bare statuses, such as httplib's 404 for an unknown path, get the HTML error page.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        error_page(res, res.status, http::code_for_status(res.status));
        return httplib::Server::HandlerResponse::Handled;
      }));
  http::install_exception_handler(
      server, "site",
      [](const httplib::Request&, httplib::Response& res) { error_page(res, 500, "internal"); });
  http::install_request_log(server, "site");

  // The router is used only while routes are registered. The handlers it creates hold the app
  // reference themselves.
  SiteRouter router(server, app);
  register_auth_pages(router);
  register_account_pages(router);
  register_info_pages(router);
}

}  // namespace velmora::service::site
