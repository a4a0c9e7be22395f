#pragma once

// Test support: the real engine process, a fake chat endpoint and a WebSocket client.

#include <httplib.h>
#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::engine::testing {

using json = nlohmann::json;
using namespace std::chrono_literals;

// velmora-engine started on a free loopback port; killed (as the host does) when destroyed.
class EngineProcess {
 public:
  enum class Start {
    native,
    launcher
  };  // launcher: python3 run_server.py, as the contract names it
  explicit EngineProcess(std::vector<std::pair<std::string, std::string>> extra_env = {},
                         Start how = Start::native);
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  unsigned short port() const { return port_; }
  pid_t pid() const { return pid_; }
  long rss_kib() const;  // resident memory now

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  unsigned short port_ = 0;
};

// An OpenAI-compatible chat endpoint on loopback. The session id in the base address picks a
// behaviour (see the .cpp); every chat request is recorded.
class FakeChat {
 public:
  static constexpr const char* kToken = "test-token";
  static const std::vector<std::string>& reply_sentences();  // what "reply" and "slow" say

  FakeChat();
  ~FakeChat();
  std::string base_url(const std::string& mode) const;
  int port() const { return port_; }

  struct Request {
    std::string mode;
    json body;
  };
  std::vector<Request> requests() const;
  // Blocks until n chat requests have arrived (or 10 s passed).
  bool wait_requests(std::size_t n) const;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<Request> requests_;
};

// A WebSocket client for /client-ws with time-limited reads.
class WsClient {
 public:
  // origin: the Origin header a browser page would send; empty sends none.
  WsClient(unsigned short port, const std::string& path = "/client-ws",
           const std::string& origin = "");
  ~WsClient();

  void send(const json& message) { send_text(message.dump()); }
  void send_text(const std::string& text);
  void send_binary(const std::string& bytes);

  // The next message, or nullopt when none arrives in time (or the socket closed).
  std::optional<json> next(std::chrono::milliseconds timeout = 10s);
  // Skips messages until one of this type; nullopt on time-out.
  std::optional<json> wait_for(const std::string& type, std::chrono::milliseconds timeout = 10s);
  // Every message up to and including the control conversation-chain-end.
  std::vector<json> read_chain(std::chrono::milliseconds timeout = 15s);
  bool closed() const { return closed_; }

  // Binds the connection to a session at base_url; answers the handshake's reply type.
  std::string start_session(const std::string& base_url,
                            const std::string& token = FakeChat::kToken,
                            const std::string& voice = "alba");

 private:
  void read_loop();
  boost::asio::io_context ioc_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer buffer_;
  std::deque<json> inbox_;
  bool closed_ = false;
};

// Speech made by the flite command line (as the desktop tests make it), at 16 kHz mono.
std::vector<float> flite_speech(const std::string& text, const std::string& voice = "slt");

// Sends samples as mic-audio-data chunks of at most 4096, then mic-audio-end.
void send_answer(WsClient& ws, const std::vector<float>& samples);

bool is_chain_end(const json& m);

}  // namespace velmora::engine::testing
