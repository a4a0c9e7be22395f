/*
 * Accepts TCP connections, reads one HTTP request from each, and either answers it or upgrades it
 * to a WebSocket. Each Listener owns one acceptor on a strand and hands every accepted socket to a
 * FirstRequest. For an allowed upgrade to kSocketPath, FirstRequest releases the socket to a
 * WebSocketConnection, which creates a Session once the handshake succeeds and feeds it every text
 * message. The connection writes the session's outgoing messages one at a time from a bounded
 * queue. Each object stays alive through shared_from_this in its pending handlers, and Server::run
 * drives them all on one shared io_context.
 */
#include "server/server.hpp"

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <set>
#include <thread>

#include "velmora/common/log.hpp"

namespace velmora::engine {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kTag = "server";
// Large enough for a voice recording in base64; anything bigger closes the socket with 1009.
constexpr std::size_t kMaxMessageBytes = 16 * 1024 * 1024;
// A page that stops reading is cut off before its backlog eats the machine's memory.
constexpr std::size_t kMaxQueuedBytes = 64 * 1024 * 1024;

// Numbers connection labels for the log; it is atomic because accepts complete on several network
// threads at once.
std::atomic<std::uint64_t> g_next_connection{1};

// These errors come from an ordinary disconnect, a deadline or our own cancellation, so callers
// stay quiet about them and log only other errors at info or warn level.
bool quiet_close(const beast::error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof ||
         ec == asio::error::connection_reset || ec == beast::error::timeout ||
         ec == websocket::error::closed || ec == asio::error::operation_aborted;
}

// Owns the WebSocket stream and, after the handshake, the Session. Every handler holds
// shared_from_this, so the object lives while a read or write is pending and is freed once
// close_session has run and the last handler returns.
class WebSocketConnection : public std::enable_shared_from_this<WebSocketConnection> {
 public:
  WebSocketConnection(tcp::socket&& socket, EngineServices& services, std::string label)
      : ws_(std::move(socket)), services_(services), label_(std::move(label)) {}

  void start(http::request<http::string_body> req) {
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = std::chrono::seconds(60);  // pings at 30 s find pages that vanished
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    // A larger message fails the read with message_too_big, which on_read logs before closing the
    // session.
    ws_.read_message_max(kMaxMessageBytes);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "velmora-engine"); }));
    ws_.async_accept(
        req, beast::bind_front_handler(&WebSocketConnection::on_accept, shared_from_this()));
  }

 private:
  void on_accept(beast::error_code ec) {
    if (ec) {
      log::warn(kTag, label_ + ": WebSocket handshake failed: " + ec.message());
      return;
    }
    log::info(kTag, label_ + ": connected");
    // The Session gets only a weak reference because the connection owns the session, and a strong
    // capture would make each keep the other alive forever; messages sent after the connection is
    // gone are dropped.
    std::weak_ptr<WebSocketConnection> weak = weak_from_this();
    session_ = std::make_shared<Session>(
        services_, ws_.get_executor(),
        [weak](std::string message) {
          if (auto self = weak.lock()) self->send(std::move(message));
        },
        label_);
    // Reading starts only now, so no message can reach on_text before session_ exists.
    read();
  }

  void read() {
    ws_.async_read(buffer_,
                   beast::bind_front_handler(&WebSocketConnection::on_read, shared_from_this()));
  }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec) {
      if (ec == websocket::error::message_too_big) {
        log::warn(kTag, label_ + ": message larger than " + std::to_string(kMaxMessageBytes) +
                            " bytes; connection closed");
      } else if (!quiet_close(ec)) {
        log::info(kTag, label_ + ": connection lost: " + ec.message());
      }
      close_session();
      return;
    }
    // When send has already closed the connection for an unread backlog, the read loop stops here
    // instead of reading again.
    if (!session_) return;
    if (ws_.got_text()) {
      const auto data = buffer_.cdata();
      // The view points into buffer_ and is valid only until the consume below.
      session_->on_text(std::string_view(static_cast<const char*>(data.data()), data.size()));
    } else {
      log::debug(kTag, label_ + ": ignored a binary message");
    }
    // Empties the buffer so the next message is not appended to this one.
    buffer_.consume(buffer_.size());
    read();
  }

  // Tells the session first so it cancels its work, then drops the session and any unsent
  // messages; later send calls find no session and return.
  void close_session() {
    if (session_) {
      session_->on_closed();
      log::info(kTag, label_ + ": disconnected");
    }
    session_.reset();
    outbox_.clear();
  }

  // Runs on the connection's strand (the session calls it from there).
  void send(std::string message) {
    if (!session_) return;
    // queued_bytes_ counts every message still in the outbox, including the one being written, and
    // falls again in on_write.
    queued_bytes_ += message.size();
    // Example: if 1 MiB clips pile up while the page reads nothing, 64 of them reach exactly the
    // 64 MiB cap and the 65th closes the connection.
    if (queued_bytes_ > kMaxQueuedBytes) {
      log::warn(kTag, label_ + ": the page is not reading its messages; closing");
      close_session();
      // The policy_error close frame tells the page why; its result is ignored because the session
      // is already gone.
      ws_.async_close(websocket::close_code::policy_error, [](beast::error_code) {});
      return;
    }
    outbox_.push_back(std::move(message));
    // Only a message arriving at an empty queue starts a write. Otherwise a write is already in
    // flight and on_write chains to the next, since a WebSocket stream allows one pending write.
    if (outbox_.size() == 1) write();
  }

  void write() {
    // Every frame goes out as text because every message is JSON.
    ws_.text(true);
    ws_.async_write(asio::buffer(outbox_.front()),
                    beast::bind_front_handler(&WebSocketConnection::on_write, shared_from_this()));
  }

  void on_write(beast::error_code ec, std::size_t) {
    if (ec) {
      if (!quiet_close(ec)) log::info(kTag, label_ + ": write failed: " + ec.message());
      close_session();
      return;
    }
    // close_session may have cleared the queue while this write was pending.
    if (outbox_.empty()) return;
    // Subtracted only after the write completed, so a message counts against the cap until the
    // socket has taken it.
    queued_bytes_ -= outbox_.front().size();
    outbox_.pop_front();
    if (!outbox_.empty()) write();
  }

  websocket::stream<beast::tcp_stream> ws_;
  EngineServices& services_;
  std::string label_;
  beast::flat_buffer buffer_;
  std::shared_ptr<Session> session_;
  // Messages waiting to be written; the front one is the write in flight.
  std::deque<std::string> outbox_;
  std::size_t queued_bytes_ = 0;
};

// The first request on a new connection: a WebSocket upgrade, a plain HTTP request, or nothing
// at all (the host's readiness probes connect and close at once).
class FirstRequest : public std::enable_shared_from_this<FirstRequest> {
 public:
  FirstRequest(tcp::socket&& socket, EngineServices& services)
      : stream_(std::move(socket)), services_(services) {}

  void start() {
    // A client that sends no complete request within 15 s fails the read with a timeout, which
    // quiet_close treats as ordinary.
    stream_.expires_after(std::chrono::seconds(15));
    // The first request is only an upgrade, a probe or a health check, so headers or a body over
    // 16 KiB fail the read and the socket is dropped unanswered.
    parser_.header_limit(16 * 1024);
    parser_.body_limit(16 * 1024);
    http::async_read(stream_, buffer_, parser_,
                     beast::bind_front_handler(&FirstRequest::on_read, shared_from_this()));
  }

 private:
  void on_read(beast::error_code ec, std::size_t) {
    if (ec) {
      // A probe or a client that gave up: nothing to answer.
      if (!quiet_close(ec))
        log::debug(kTag, std::string("connection without a request: ") + ec.message());
      return;
    }
    auto req = parser_.release();
    std::string_view target(req.target().data(), req.target().size());
    // Query strings are ignored, so "/health?probe=1" is treated as "/health".
    target = target.substr(0, target.find('?'));
    if (websocket::is_upgrade(req) && target == kSocketPath) {
      // Checked before the upgrade, since a browser page from any site can try to open a WebSocket
      // here.
      if (!origin_allowed(req)) {
        log::warn(kTag, "refused a WebSocket from another site's page");
        respond(http::status::forbidden, "text/plain", "Origin not allowed.\n", req.version());
        return;
      }
      // The 15 s deadline is lifted before the handoff so that the WebSocket's own idle timeout
      // takes over.
      stream_.expires_never();
      const auto label = "conn " + std::to_string(g_next_connection++);
      // The new connection keeps itself alive through its pending handlers; this FirstRequest ends
      // once on_read returns.
      std::make_shared<WebSocketConnection>(stream_.release_socket(), services_, label)
          ->start(std::move(req));
      return;
    }
    if (target == "/" || target == "/health") {
      respond(http::status::ok, "application/json",
              R"({"status":"ok","name":"velmora-engine","version":")" VELMORA_VERSION R"("})",
              req.version());
    } else if (target == kSocketPath) {
      // A plain request for the socket path gets 426 rather than 404, telling the client it
      // reached the right place with the wrong protocol.
      respond(http::status::upgrade_required, "text/plain",
              "This address takes WebSocket connections.\n", req.version());
    } else {
      respond(http::status::not_found, "text/plain", "Not found.\n", req.version());
    }
  }

  // A request without an Origin header is accepted. Otherwise the origin must equal one configured
  // entry exactly, so a different scheme, port or trailing slash refuses it.
  bool origin_allowed(const http::request<http::string_body>& req) const {
    const auto it = req.find(http::field::origin);
    if (it == req.end()) return true;
    const std::string_view origin(it->value().data(), it->value().size());
    const auto& allowed = services_.config.allowed_origins;
    return std::find(allowed.begin(), allowed.end(), origin) != allowed.end();
  }

  void respond(http::status status, std::string_view type, std::string_view body,
               unsigned version) {
    // The response is held by a shared_ptr captured in the write handler, because async_write
    // reads it until it completes.
    auto res = std::make_shared<http::response<http::string_body>>(status, version);
    res->set(http::field::server, "velmora-engine");
    res->set(http::field::content_type, std::string(type));
    // Each plain request gets one answer and then the connection ends.
    res->keep_alive(false);
    res->body() = std::string(body);
    res->prepare_payload();
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res](beast::error_code, std::size_t) {
                        beast::error_code ignored;
                        // Half-closes after the answer so the client sees the end of the stream;
                        // the error is ignored because nothing more is done with the socket.
                        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                      });
  }

  beast::tcp_stream stream_;
  EngineServices& services_;
  beast::flat_buffer buffer_;
  http::request_parser<http::string_body> parser_;
};

}  // namespace

// Owns one bound acceptor and keeps accepting until close; its handlers hold shared_from_this, so
// it lives while an accept is pending.
class Server::Listener : public std::enable_shared_from_this<Server::Listener> {
 public:
  Listener(asio::io_context& ioc, EngineServices& services, const tcp::endpoint& at)
      : ioc_(ioc), services_(services), acceptor_(asio::make_strand(ioc)) {
    acceptor_.open(at.protocol());
    // A previous engine killed abruptly leaves its port in TIME_WAIT; take it over at once.
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    // An IPv6 socket is limited to IPv6 so that a separate IPv4 listener on the same port, as when
    // the host resolves to both, can bind without clashing.
    if (at.protocol() == tcp::v6()) acceptor_.set_option(asio::ip::v6_only(true));
    acceptor_.bind(at);
    acceptor_.listen(asio::socket_base::max_listen_connections);
  }

  tcp::endpoint local() const { return acceptor_.local_endpoint(); }

  void accept() {
    // Each accepted socket gets a strand of its own, so its handlers never run concurrently even
    // with several network threads.
    acceptor_.async_accept(asio::make_strand(ioc_),
                           beast::bind_front_handler(&Listener::on_accept, shared_from_this()));
  }

  void close() {
    asio::post(acceptor_.get_executor(), [self = shared_from_this()] {
      beast::error_code ignored;
      self->acceptor_.close(ignored);
    });
  }

 private:
  void on_accept(beast::error_code ec, tcp::socket socket) {
    // The acceptor was closed by close(), so the accept loop ends and the last reference to the
    // Listener can go.
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      log::warn(kTag, "accept failed: " + ec.message());
    } else {
      std::make_shared<FirstRequest>(std::move(socket), services_)->start();
    }
    // Any other failure is logged and accepting continues, so one bad accept does not stop the
    // server.
    accept();
  }

  asio::io_context& ioc_;
  EngineServices& services_;
  tcp::acceptor acceptor_;
};

// At least one thread; the same count is given to the io_context as its concurrency hint.
Server::Server(EngineServices& services, unsigned threads)
    : services_(services), threads_(std::max(1u, threads)), ioc_(static_cast<int>(threads_)) {}

Server::~Server() = default;

std::vector<tcp::endpoint> Server::listen(const std::string& host, unsigned short port) {
  tcp::resolver resolver(ioc_);
  // resolve throws when the host cannot be resolved, before anything is bound.
  const auto results = resolver.resolve(host, std::to_string(port), tcp::resolver::passive);
  // The set drops duplicate endpoints and orders the rest, and that order decides which address
  // picks the port when port is 0.
  std::set<tcp::endpoint> wanted;
  for (const auto& r : results) wanted.insert(r.endpoint());
  std::vector<tcp::endpoint> bound;
  std::string errors;
  unsigned short chosen = port;
  for (auto at : wanted) {
    // With port 0, the first address picks a free port and the others share it.
    if (chosen != 0) at.port(chosen);
    try {
      auto l = std::make_shared<Listener>(ioc_, services_, at);
      bound.push_back(l->local());
      // Example: with port 0 and two addresses, the first binds to whatever free port the system
      // gives, say 41234, and the second is then set to 41234.
      chosen = l->local().port();
      listeners_.push_back(std::move(l));
    } catch (const boost::system::system_error& e) {
      // A failed address is recorded and skipped; the call throws below only when no address is
      // bound.
      errors += " " + at.address().to_string() + ": " + e.code().message() + ";";
    }
  }
  if (bound.empty())
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ":" +
                             errors);
  if (!errors.empty()) log::warn(kTag, "some addresses could not be bound:" + errors);
  // The accepts are queued now but complete only once run() drives ioc_.
  for (auto& l : listeners_) l->accept();
  return bound;
}

unsigned short Server::listen_port() const {
  // Answers 0 until listen has bound something.
  return listeners_.empty() ? 0 : listeners_.front()->local().port();
}

void Server::run() {
  std::vector<std::thread> extra;
  // threads_ − 1 extra threads plus the caller all run ioc_; run returns once every one of them
  // has left.
  for (unsigned i = 1; i < threads_; ++i) extra.emplace_back([this] { ioc_.run(); });
  ioc_.run();
  for (auto& t : extra) t.join();
}

void Server::stop() {
  // Closing each acceptor is posted to its strand; ioc_.stop then makes every run call return.
  for (auto& l : listeners_) l->close();
  ioc_.stop();
}

}  // namespace velmora::engine
