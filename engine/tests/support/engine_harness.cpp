/*
 * EngineProcess starts the engine binary, or a python3 launcher beside it, with a rebuilt
 * environment, and reads its stdout until the listen line gives the port; destruction kills and
 * reaps it. FakeChat serves chat routes on a background httplib thread, picks a behaviour from the
 * session segment of the URL, and records each chat request under a mutex, signalling waiters
 * through a condition variable. WsClient runs a single-threaded io_context only inside its own
 * calls: a chained async read fills an inbox, and sends and reads pump the context until their
 * work finishes or time runs out. The speech helpers make Flite audio and stream it as chunked mic
 * messages.
 */
#include "engine_harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "velmora/common/wav.hpp"

// The process environment, copied so the child inherits everything but the engine's own settings.
extern char** environ;

namespace velmora::engine::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// ---- EngineProcess ---------------------------------------------------------------------------

EngineProcess::EngineProcess(std::vector<std::pair<std::string, std::string>> extra_env,
                             Start how) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view kv = *e;
    // Inherited variables with the engine's prefix are dropped, so only the defaults and extra_env
    // configure the child.
    if (kv.starts_with("VELMORA_ENGINE_")) continue;
    env_strings.emplace_back(kv);
  }
  // Port 0 lets the engine pick a free port; map assignment lets extra_env replace these defaults,
  // and each key appears once.
  std::map<std::string, std::string> settings = {{"VELMORA_ENGINE_HOST", "127.0.0.1"},
                                                 {"VELMORA_ENGINE_PORT", "0"}};
  for (const auto& [k, v] : extra_env) settings[k] = v;
  for (const auto& [k, v] : settings) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  // The pointers refer into env_strings, which must stay alive until the spawn call returns.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child; only the dup2 copy on stdout survives there,
  // because dup2 clears the flag on the new descriptor.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::string exe = VELMORA_ENGINE_EXE;
  std::string python = "python3";
  std::string launcher = (std::filesystem::path(exe).parent_path() / "run_server.py").string();
  std::vector<char*> argv = {exe.data(), nullptr};
  if (how == Start::launcher) argv = {python.data(), launcher.data(), nullptr};
  // posix_spawnp searches PATH, which the launcher mode needs to find python3.
  const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's write end lets read return 0 once the child exits, so the loop below
  // stops at EOF instead of waiting out the deadline.
  close(out[1]);
  stdout_fd_ = out[0];
  if (rc != 0) throw std::runtime_error("cannot start " + exe);

  // The engine prints one line when it listens; take the port from it.
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{stdout_fd_, POLLIN, 0};
    // Polling in 200 ms slices rechecks the 20 s deadline even when the child prints nothing.
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[512];
    const auto n = read(stdout_fd_, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
    const auto at = seen.find("/client-ws");
    if (at != std::string::npos) {
      const auto colon = seen.rfind(':', at);
      port_ = static_cast<unsigned short>(std::stoi(seen.substr(colon + 1, at - colon - 1)));
      return;
    }
  }
  throw std::runtime_error("the engine did not become ready; it printed: " + seen);
}

EngineProcess::~EngineProcess() {
  if (pid_ > 0) {
    // The child gets no graceful shutdown; waitpid reaps it so no zombie remains.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (stdout_fd_ >= 0) close(stdout_fd_);
}

long EngineProcess::rss_kib() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The status line reads like "VmRSS:    5120 kB"; stol skips the spaces and stops at the unit,
    // giving KiB. The function returns -1 when the line or file is missing.
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// ---- FakeChat --------------------------------------------------------------------------------

const std::vector<std::string>& FakeChat::reply_sentences() {
  static const std::vector<std::string> s = {
      "Welcome to your practice interview.",
      "I am your interviewer today!",
      "Could you tell me a little about yourself?",
  };
  return s;
}

namespace {

// One server-sent-events record holding a streamed delta with a null finish_reason, ended by the
// blank line the format requires.
std::string chunk(const std::string& text) {
  return "data: " +
         json{{"object", "chat.completion.chunk"},
              {"choices",
               {{{"index", 0}, {"delta", {{"content", text}}}, {"finish_reason", nullptr}}}}}
             .dump() +
         "\n\n";
}

// Every error answer uses the same envelope, with the code repeated as its message and empty
// details.
void envelope(httplib::Response& res, int status, const std::string& code) {
  res.status = status;
  res.set_content(
      json{{"error", {{"code", code}, {"message", code}, {"details", json::object()}}}}.dump(),
      "application/json");
}

}  // namespace

// Modes: reply (three sentences in small pieces), slow (many sentences, 250 ms apart),
// gone (chat answers 410 session_ended), ended (even the model list answers 410),
// hang (the chat request never answers), garbage (a stream of nonsense).
FakeChat::FakeChat() {
  // A missing or wrong bearer token writes a 401 and returns false, so the caller returns at once.
  auto authorised = [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") != std::string("Bearer ") + kToken) {
      envelope(res, 401, "unauthorized");
      return false;
    }
    return true;
  };
  server_.Get(R"(/v1/sessions/(\w+)/llm/models)", [authorised](const httplib::Request& req,
                                                               httplib::Response& res) {
    if (!authorised(req, res)) return;
    // Only the "ended" session fails the model list; every other session id gets the one-model
    // list.
    if (req.matches[1] == "ended") return envelope(res, 410, "session_ended");
    res.set_content(R"({"object":"list","data":[{"id":"velmora-interviewer","object":"model"}]})",
                    "application/json");
  });
  server_.Post(R"(/v1/sessions/(\w+)/llm/chat/completions)",
               [this, authorised](const httplib::Request& req, httplib::Response& res) {
                 if (!authorised(req, res)) return;
                 const std::string mode = req.matches[1];
                 {
                   std::lock_guard lock(mutex_);
                   // Parsing with exceptions off stores a discarded value for a bad body.
                   // Recording happens before the mode is handled, so requests that get errors or
                   // hang are counted too.
                   requests_.push_back({mode, json::parse(req.body, nullptr, false)});
                 }
                 cv_.notify_all();
                 if (mode == "gone") return envelope(res, 410, "session_ended");
                 if (mode == "garbage")
                   return res.set_content("data: {nonsense\n\n", "text/event-stream");
                 if (mode == "reply") {
                   // Pieces cut across words and sentences, as a model streams them.
                   std::string all;
                   for (const auto& s : reply_sentences()) all += s + " ";
                   res.set_chunked_content_provider(
                       "text/event-stream", [all](std::size_t, httplib::DataSink& sink) {
                         // Seven-byte pieces split words and sentences: "Welcome to your" goes out
                         // as "Welcome", " to you", "r pract" and so on, 2 ms apart.
                         for (std::size_t i = 0; i < all.size(); i += 7) {
                           const auto c = chunk(all.substr(i, 7));
                           sink.write(c.data(), c.size());
                           std::this_thread::sleep_for(2ms);
                         }
                         const std::string done = "data: [DONE]\n\n";
                         sink.write(done.data(), done.size());
                         sink.done();
                         return true;
                       });
                   return;
                 }
                 if (mode == "slow" || mode == "hang") {
                   res.set_chunked_content_provider(
                       "text/event-stream", [this, mode](std::size_t, httplib::DataSink& sink) {
                         // Each of up to 12 rounds waits 25 × 10 ms = 250 ms. Checking stopping_
                         // every 10 ms lets the destructor end a stream quickly. "hang" writes no
                         // content, only [DONE] after the waits.
                         for (int i = 1; i <= 12 && !stopping_; ++i) {
                           if (mode == "slow") {
                             const auto c =
                                 chunk("This is sentence number " + std::to_string(i) + ". ");
                             // A failed write means the client went away, so the stream is
                             // abandoned without [DONE].
                             if (!sink.write(c.data(), c.size())) return false;
                           }
                           for (int t = 0; t < 25 && !stopping_; ++t)
                             std::this_thread::sleep_for(10ms);
                         }
                         const std::string done = "data: [DONE]\n\n";
                         sink.write(done.data(), done.size());
                         sink.done();
                         return true;
                       });
                   return;
                 }
                 // Any other mode, for example "gone2", gets a 404.
                 envelope(res, 404, "not_found");
               });
  // Binding before the thread starts means port_ is valid when the constructor returns and
  // base_url can be used at once.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

FakeChat::~FakeChat() {
  // Set before stop() so the streaming providers leave their loops, and join does not wait for
  // them to time out.
  stopping_ = true;
  server_.stop();
  thread_.join();
}

std::string FakeChat::base_url(const std::string& mode) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/v1/sessions/" + mode + "/llm";
}

std::vector<FakeChat::Request> FakeChat::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool FakeChat::wait_requests(std::size_t n) const {
  std::unique_lock lock(mutex_);
  // The predicate guards against spurious wakeups. The call returns false if fewer than n requests
  // arrive within 10 s.
  return cv_.wait_for(lock, 10s, [&] { return requests_.size() >= n; });
}

// ---- WsClient --------------------------------------------------------------------------------

WsClient::WsClient(unsigned short port, const std::string& path, const std::string& origin)
    : ws_(ioc_) {
  asio::ip::tcp::endpoint at(asio::ip::make_address("127.0.0.1"), port);
  // The 5 s limit covers only the connect. It is then lifted so later reads are bounded only by
  // the run_one_for slices in next and the send methods.
  beast::get_lowest_layer(ws_).expires_after(5s);
  beast::get_lowest_layer(ws_).connect(at);
  beast::get_lowest_layer(ws_).expires_never();
  // Raised to 64 MiB so large audio replies fit in a single message.
  ws_.read_message_max(64 * 1024 * 1024);
  if (!origin.empty()) {
    ws_.set_option(beast::websocket::stream_base::decorator(
        [origin](beast::websocket::request_type& req) { req.set(beast::http::field::origin, origin); }));
  }
  ws_.handshake("127.0.0.1:" + std::to_string(port), path);
  // Only queues the first read; it makes progress whenever a later call runs ioc_.
  read_loop();
}

WsClient::~WsClient() {
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().close(ignored);
}

void WsClient::read_loop() {
  ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
    // Any error, including a normal close, sets closed_ and ends the chain of reads.
    if (ec) {
      closed_ = true;
      return;
    }
    // A non-JSON message becomes a discarded value instead of throwing. The buffer is emptied
    // before the next read so messages do not run together.
    inbox_.push_back(json::parse(beast::buffers_to_string(buffer_.data()), nullptr, false));
    buffer_.consume(buffer_.size());
    read_loop();
  });
}

void WsClient::send_text(const std::string& text) {
  ws_.text(true);
  bool done = false;
  // The handler captures done by reference, so the loop must run until it fires. The read handler
  // may run in between and add to inbox_.
  ws_.async_write(asio::buffer(text), [&](beast::error_code ec, std::size_t) {
    done = true;
    if (ec) closed_ = true;
  });
  while (!done && !closed_) ioc_.run_one_for(5s);
}

void WsClient::send_binary(const std::string& bytes) {
  ws_.binary(true);
  bool done = false;
  ws_.async_write(asio::buffer(bytes), [&](beast::error_code ec, std::size_t) {
    done = true;
    if (ec) closed_ = true;
  });
  while (!done && !closed_) ioc_.run_one_for(5s);
  // Returns the stream to text mode for the sends that follow.
  ws_.text(true);
}

std::optional<json> WsClient::next(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Messages already queued are returned without running the context.
  while (inbox_.empty() && !closed_) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= 0s) break;
    ioc_.run_one_for(left);
  }
  if (inbox_.empty()) return std::nullopt;
  auto m = std::move(inbox_.front());
  inbox_.pop_front();
  return m;
}

std::optional<json> WsClient::wait_for(const std::string& type, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // The remaining time is passed to next, so skipped messages count against the one overall
    // timeout.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return std::nullopt;
    auto m = next(left);
    if (!m) return std::nullopt;
    // Messages of other types are discarded, not kept for later calls.
    if ((*m)["type"] == type) return m;
  }
}

bool is_chain_end(const json& m) {
  return m["type"] == "control" && m["text"] == "conversation-chain-end";
}

std::vector<json> WsClient::read_chain(std::chrono::milliseconds timeout) {
  std::vector<json> out;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // On timeout the chain read so far is returned; callers can tell it is incomplete because the
    // last message is not a chain end.
    if (left <= 0ms) return out;
    auto m = next(left);
    if (!m) return out;
    out.push_back(*m);
    if (is_chain_end(*m)) return out;
  }
}

std::string WsClient::start_session(const std::string& base_url, const std::string& token,
                                    const std::string& voice) {
  send({{"type", "interview-session-start"},
        {"base_url", base_url},
        {"token", token},
        {"voice", voice}});
  // Other message types are skipped, and each wait is 15 s long. The method returns "no answer"
  // after a 15 s silence or a close.
  while (auto m = next(15s)) {
    const std::string type = (*m)["type"];
    if (type == "interview-session-ready" || type == "interview-session-error") return type;
  }
  return "no answer";
}

// ---- Speech fixtures -------------------------------------------------------------------------

std::vector<float> flite_speech(const std::string& text, const std::string& voice) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes running in parallel from overwriting each
  // other's file.
  const auto path =
      fs::temp_directory_path() / ("velmora-engine-test-" + std::to_string(getpid()) + ".wav");
  // The text is ours (test constants), never outside input.
  const std::string cmd = "flite -voice " + voice + " -t '" + text + "' -o '" + path.string() + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("flite failed: " + cmd);
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // The file is removed before decoding, so it is gone even when decoding throws.
  fs::remove(path);
  auto audio = wav::decode(bytes.str());
  if (!audio) throw std::runtime_error("flite wrote an unreadable WAV");
  // Resampled to 16 kHz whatever rate the voice wrote.
  return wav::resample(audio->samples, audio->sample_rate, 16000);
}

void send_answer(WsClient& ws, const std::vector<float>& samples) {
  // 10000 samples go out as chunks of 4096, 4096 and 1808, followed by mic-audio-end.
  for (std::size_t i = 0; i < samples.size(); i += 4096) {
    const auto end = std::min(samples.size(), i + 4096);
    ws.send({{"type", "mic-audio-data"},
             {"audio", std::vector<float>(samples.begin() + static_cast<long>(i),
                                          samples.begin() + static_cast<long>(end))}});
  }
  ws.send({{"type", "mic-audio-end"}, {"images", json::array()}});
}

}  // namespace velmora::engine::testing
