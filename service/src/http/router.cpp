/*
 * Wires the API onto a cpp-httplib server. install_api_middleware adds a pre-routing check (Host
 * first, then Origin and CORS preflight), an error handler that fills in the envelope for bare
 * error statuses, an exception handler and a request log. Router::wrap runs each route with a
 * pooled connection and the negotiated locale; write routes also get a transaction that commits
 * only if the handler returns. An ApiError becomes its envelope, and any other exception is logged
 * and answered as 500 internal. The log's start time is a thread_local set in pre-routing, so one
 * thread must see a request from pre-routing to logging.
 */
#include "http/router.hpp"

#include <algorithm>
#include <chrono>

#include "http/errors.hpp"
#include "http/messages.hpp"
#include "velmora/common/log.hpp"

namespace velmora::service::http {
namespace {

thread_local std::chrono::steady_clock::time_point t_request_start;

std::string locale_of(const httplib::Request& req) {
  return messages::negotiate(req.get_header_value("X-Velmora-Locale"));
}

bool origin_allowed(const AppContext& app, const std::string& origin) {
  return std::find(app.cors_origins.begin(), app.cors_origins.end(), origin) !=
         app.cors_origins.end();
}

}  // namespace

void RequestContext::json(int status, const nlohmann::json& body) {
  write_json(res, status, body);
}

void RequestContext::no_content() {
  res.status = 204;
  res.set_header("Cache-Control", "no-store");
}

void RequestContext::limit(const char* bucket, double per_minute) {
  int retry = 0;
  // The bucket name is combined with the client address. A refusal throws 429, and write_error
  // turns its retry seconds into Retry-After.
  if (!app.limiter.allow(bucket, address(), per_minute, retry)) throw rate_limited(retry);
}

httplib::Server::Handler Router::wrap(Handler h, Access access) {
  // The router is a short-lived helper; handlers hold the context, which outlives the server.
  return [&app_ = app_, h = std::move(h), access](const httplib::Request& req,
                                                  httplib::Response& res) {
    const std::string locale = locale_of(req);
    try {
      // The lease is scoped to the try block, so it is released before any catch block writes the
      // error.
      auto lease = app_.db.acquire();
      RequestContext ctx{req, res, *lease, app_, locale};
      if (access == Access::write) {
        db::Transaction tx(*lease);
        // If h throws, commit() is never reached and the exception goes to the catch blocks below.
        h(ctx);
        tx.commit();
      } else {
        h(ctx);
      }
    } catch (const ApiError& e) {
      // A handler may have set Location before failing; an error envelope must not carry a
      // redirect.
      res.headers.erase("Location");
      write_error(res, e, locale);
    } catch (const std::exception& e) {
      // The detail goes to the log only; the client gets the generic envelope.
      log::error("api", std::string(req.method) + " " + req.path + " failed: " + e.what());
      write_error(res, 500, "internal", locale);
    }
  };
}

void Router::get(const std::string& pattern, Handler h, Access access) {
  server_.Get(pattern, wrap(std::move(h), access));
}
void Router::post(const std::string& pattern, Handler h) {
  server_.Post(pattern, wrap(std::move(h), Access::write));
}
void Router::put(const std::string& pattern, Handler h) {
  server_.Put(pattern, wrap(std::move(h), Access::write));
}
void Router::patch(const std::string& pattern, Handler h) {
  server_.Patch(pattern, wrap(std::move(h), Access::write));
}
void Router::del(const std::string& pattern, Handler h) {
  server_.Delete(pattern, wrap(std::move(h), Access::write));
}

void mark_request_start() {
  t_request_start = std::chrono::steady_clock::now();
}

bool host_allowed(const AppContext& app, const httplib::Request& req) {
  std::string host = req.get_header_value("Host");
  if (host.empty()) return true;  // HTTP/1.0 tools; browsers always send one
  if (host.front() == '[') {
    // For example, "[::1]:8080" keeps "[::1]", and "LocalHost:3000" becomes "localhost" after
    // lowercasing.
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host == "localhost" || host == "127.0.0.1" || host == "[::1]") return true;
  // The configured site address may use another name for this machine.
  const auto& url = app.site_url;
  const auto start = url.find("://");
  if (start == std::string::npos) return false;
  std::string site_host = url.substr(start + 3);
  site_host = site_host.substr(0, site_host.find_first_of(":/"));
  for (auto& c : site_host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host == site_host;
}

void install_request_log(httplib::Server& server, const char* tag) {
  server.set_logger([tag](const httplib::Request& req, const httplib::Response& res) {
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              t_request_start)
                        .count();
    char timing[32];
    std::snprintf(timing, sizeof timing, "%.1fms", ms);
    // The path only: queries can carry poll values and link tokens.
    std::string path = req.path.size() > 200 ? req.path.substr(0, 200) + "…" : req.path;
    // Invite paths end in an invitation token, so the whole path is masked.
    if (path.rfind("/invite/", 0) == 0) path = "/invite/…";
    log::info(tag, req.method + " " + path + " " + std::to_string(res.status) + " " + timing + " " +
                       req.remote_addr);
  });
}

void install_exception_handler(
    httplib::Server& server, const char* tag,
    std::function<void(const httplib::Request&, httplib::Response&)> write_internal) {
  server.set_exception_handler(
      [tag, write_internal = std::move(write_internal)](
          const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          log::error(tag, req.method + " " + req.path + " failed: " + e.what());
        } catch (...) {
          log::error(tag, req.method + " " + req.path + " failed");
        }
        // Removed so that exception text set on that header is not sent to the client; only the
        // log keeps it.
        res.headers.erase("EXCEPTION_WHAT");
        write_internal(req, res);
      });
}

void install_api_middleware(httplib::Server& server, AppContext& app) {
  // Oversized bodies are refused before any route runs and reach the error handler below as 413
  // payload_too_large.
  server.set_payload_max_length(app.settings.max_body_bytes);

  server.set_pre_routing_handler([&app](const httplib::Request& req, httplib::Response& res) {
    mark_request_start();
    // Host is checked first, and for every request, including those without an Origin.
    if (!host_allowed(app, req)) {
      write_error(res, 403, "host_not_allowed", locale_of(req));
      return httplib::Server::HandlerResponse::Handled;
    }
    const std::string origin = req.get_header_value("Origin");
    // Requests with no Origin pass through with no CORS headers.
    if (origin.empty()) return httplib::Server::HandlerResponse::Unhandled;
    if (!origin_allowed(app, origin)) {
      // Other web sites must not drive the local service through a person's browser.
      write_error(res, 403, "origin_not_allowed", locale_of(req));
      return httplib::Server::HandlerResponse::Handled;
    }
    // Echoes the one matching origin rather than "*". Vary keeps caches from serving one origin's
    // answer to another.
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Vary", "Origin");
    res.set_header("Access-Control-Expose-Headers", "Content-Disposition, Retry-After");
    // Preflights are answered here and never reach a route. Max-Age 600 lets a browser reuse the
    // answer for ten minutes.
    if (req.method == "OPTIONS") {
      res.status = 204;
      res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
      res.set_header("Access-Control-Allow-Headers",
                     "Authorization, Content-Type, X-Velmora-Locale, X-Velmora-User");
      res.set_header("Access-Control-Max-Age", "600");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Runs for every status >= 400; fills in the envelope only where no handler wrote one
  // (unknown routes, oversized bodies, malformed requests).
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        // A non-empty body means wrap or a handler already wrote an envelope, such as a handler's
        // 404 with its own code, so it is left as is.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        write_error(res, res.status, code_for_status(res.status), locale_of(req));
        return httplib::Server::HandlerResponse::Handled;
      }));

  // Handles exceptions that escape outside wrap, such as those from the middleware, with the same
  // 500 envelope.
  install_exception_handler(server, "api", [](const httplib::Request& req, httplib::Response& res) {
    write_error(res, 500, "internal", locale_of(req));
  });

  // The logger runs after each response and measures from the time mark_request_start set in
  // pre-routing.
  install_request_log(server, "api");
}

}  // namespace velmora::service::http
