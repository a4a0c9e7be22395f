#pragma once

#include <httplib.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "app/context.hpp"
#include "db/database.hpp"

// Routes of the API server. Each handler runs with a pooled database connection; a
// changing request runs inside one transaction that commits only when the handler returns
// normally, so a request that fails changes nothing.
namespace velmora::service::http {

struct RequestContext {
  const httplib::Request& req;
  httplib::Response& res;
  db::Connection& db;
  AppContext& app;
  std::string locale;

  void json(int status, const nlohmann::json& body);
  void no_content();
  const std::string& address() const { return req.remote_addr; }
  // The path parameter captured by the route pattern's n-th group.
  std::string param(std::size_t n) const { return req.matches[static_cast<long>(n)].str(); }
  // Refuses with 429 once `address` used up its share of `bucket`.
  void limit(const char* bucket, double per_minute);
};

using Handler = std::function<void(RequestContext&)>;

enum class Access { read, write };

class Router {
 public:
  Router(httplib::Server& server, AppContext& app) : server_(server), app_(app) {}

  // Patterns are anchored regular expressions; groups become param(1), param(2)...
  void get(const std::string& pattern, Handler h, Access access = Access::read);
  void post(const std::string& pattern, Handler h);
  void put(const std::string& pattern, Handler h);
  void patch(const std::string& pattern, Handler h);
  void del(const std::string& pattern, Handler h);

  AppContext& app() { return app_; }

 private:
  httplib::Server::Handler wrap(Handler h, Access access);

  httplib::Server& server_;
  AppContext& app_;
};

// Installs what every API response shares: CORS for the allowed origins (others are
// refused), the error envelope for statuses no handler produced, a last-resort exception
// handler, the body size limit and a request log without tokens, queries or bodies.
void install_api_middleware(httplib::Server& server, AppContext& app);

// The request log line, shared with the site server. mark_request_start() is called first
// thing for each request (both servers' pre-routing handlers do) so the line carries its time.
void install_request_log(httplib::Server& server, const char* tag);
void mark_request_start();

// The last-resort exception handler, shared with the site server: logs the failed request
// under `tag`, drops httplib's exception header (it would leak the message to the client)
// and lets `write_internal` answer the 500 in that server's own form.
void install_exception_handler(
    httplib::Server& server, const char* tag,
    std::function<void(const httplib::Request&, httplib::Response&)> write_internal);

// Both servers listen on loopback only, but a web page can still reach them under a foreign
// name by re-pointing its own DNS at 127.0.0.1. Requests must therefore name this machine in
// their Host header: localhost, 127.0.0.1, [::1] or the host of the configured site address.
bool host_allowed(const AppContext& app, const httplib::Request& req);

}  // namespace velmora::service::http
