#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <vector>

#include "session/session.hpp"

namespace velmora::engine {

inline constexpr std::string_view kSocketPath = "/client-ws";

// The TCP side of the engine: accepts connections on every address the configured host name
// resolves to, answers bare probes and plain HTTP requests, and upgrades /client-ws to a
// WebSocket with one Session per connection.
class Server {
 public:
  Server(EngineServices& services, unsigned threads);
  ~Server();

  // Binds and listens; answers the bound endpoints. Throws when no address can be bound.
  std::vector<boost::asio::ip::tcp::endpoint> listen(const std::string& host, unsigned short port);

  // The port the first listener is bound to (the chosen one when asked for port 0).
  unsigned short listen_port() const;

  // Serves until stop(); blocks the calling thread and runs the rest of the network threads.
  void run();
  void stop();

 private:
  class Listener;
  EngineServices& services_;
  unsigned threads_;
  boost::asio::io_context ioc_;
  std::vector<std::shared_ptr<Listener>> listeners_;
};

}  // namespace velmora::engine
