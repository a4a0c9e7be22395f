#include "app/service.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "api/routes.hpp"
#include "auth/signing_key.hpp"
#include "db/migrations.hpp"
#include "db/seed.hpp"
#include "http/router.hpp"
#include "site/site.hpp"
#include "velmora/common/log.hpp"

namespace velmora::service {
namespace {

constexpr const char* kDatabaseFile = "velmora.db";
constexpr const char* kKeyFile = "signing.key";

std::string default_site_url(int port) {
  return "http://localhost:" + std::to_string(port);
}

int bind_port(httplib::Server& server, const std::string& address, int port, const char* what) {
  if (port == 0) {
    const int got = server.bind_to_any_port(address);
    if (got <= 0)
      throw std::runtime_error(std::string("cannot bind the ") + what + " to a free port");
    return got;
  }
  if (!server.bind_to_port(address, port)) {
    throw std::runtime_error(std::string("cannot listen on ") + address + ":" +
                             std::to_string(port) + " for the " + what +
                             " (is another service running there?)");
  }
  return port;
}

std::unique_ptr<httplib::Server> make_server(int threads) {
  auto server = std::make_unique<httplib::Server>();
  // httplib owns and deletes the queue it gets from this factory.
  server->new_task_queue = [threads] {
    return std::make_unique<httplib::ThreadPool>(static_cast<std::size_t>(threads)).release();
  };
  // httplib's default on Linux is SO_REUSEPORT, which lets a second service listen on the
  // same port beside this one (the kernel then splits requests between two databases) and
  // still refuses a restart while closed connections linger in TIME_WAIT. SO_REUSEADDR
  // alone gives the usual server behaviour: a restart binds at once, a live port is refused.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server->set_tcp_nodelay(true);  // small JSON answers must not wait for delayed ACKs
  server->set_keep_alive_max_count(1000);
  server->set_read_timeout(10);
  server->set_write_timeout(10);
  return server;
}

void wait_running(const httplib::Server& server) {
  for (int i = 0; i < 500 && !server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

std::filesystem::path prepare_data_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  const bool created = std::filesystem::create_directories(dir, ec);
  if (ec)
    throw std::runtime_error("cannot create the data folder " + dir.string() + ": " + ec.message());
  // A folder we make holds the signing key and every account: nobody else needs to look
  // inside. One the user chose and made is left as it is (it may be shared, like /tmp); the
  // key and database files themselves are private either way.
  if (created && ::chmod(dir.c_str(), 0700) != 0) {
    throw std::runtime_error("cannot restrict the data folder " + dir.string());
  }
  // SQLite gives its -wal and -shm files the database file's mode, so making the file
  // ourselves, private, keeps all three private whatever the process umask is.
  const auto db_path = dir / kDatabaseFile;
  const int fd = ::open(db_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error("cannot open the database file " + db_path.string());
  ::fchmod(fd, 0600);
  ::close(fd);
  return db_path;
}

void reset_database(const Settings& settings) {
  const auto old_path = settings.data_dir / kDatabaseFile;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code ec;
    std::filesystem::remove(old_path.string() + suffix, ec);
    if (ec)
      throw std::runtime_error("cannot remove " + old_path.string() + suffix + ": " + ec.message());
  }
  db::Connection conn(prepare_data_dir(settings.data_dir));
  db::migrate(conn);
  if (settings.seed) {
    db::seed_if_new(
        conn, time::format_iso8601(time::now_utc()),
        settings.site_url.empty() ? default_site_url(settings.site_port) : settings.site_url);
  }
}

Service::Service(Settings settings, Clock clock)
    : settings_(std::move(settings)), clock_(std::move(clock)) {}

Service::~Service() {
  stop();
}

void Service::start() {
  const auto db_path = prepare_data_dir(settings_.data_dir);
  std::string key = auth::load_or_create_signing_key(settings_.data_dir / kKeyFile);
  ctx_ = std::make_unique<AppContext>(settings_, db_path, clock_, std::move(key));
  {
    auto lease = ctx_->db.acquire();
    const int version = db::migrate(*lease);
    log::info("db", "schema version " + std::to_string(version));
  }

  api_ = make_server(settings_.threads);
  site_ = make_server(settings_.threads);
  api_port_ = bind_port(*api_, settings_.bind_address, settings_.api_port, "API");
  site_port_ = bind_port(*site_, settings_.bind_address, settings_.site_port, "web site");

  ctx_->site_url = settings_.site_url.empty() ? default_site_url(site_port_) : settings_.site_url;
  ctx_->cors_origins = {"velmora-app://localhost", "http://localhost:5188"};
  for (const auto& o : settings_.extra_cors_origins) ctx_->cors_origins.push_back(o);

  if (settings_.seed) {
    auto lease = ctx_->db.acquire();
    if (db::seed_if_new(*lease, ctx_->now_iso(), ctx_->site_url)) {
      log::info("db", "added the demo workspace and accounts");
    }
  }

  http::install_api_middleware(*api_, *ctx_);
  http::Router router(*api_, *ctx_);
  api::register_all(router);
  site::register_site(*site_, *ctx_);

  api_thread_ = std::thread([this] { api_->listen_after_bind(); });
  site_thread_ = std::thread([this] { site_->listen_after_bind(); });
  wait_running(*api_);
  wait_running(*site_);
}

void Service::stop() {
  if (api_) api_->stop();
  if (site_) site_->stop();
  if (api_thread_.joinable()) api_thread_.join();
  if (site_thread_.joinable()) site_thread_.join();
}

}  // namespace velmora::service
