#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "asr/recognizer.hpp"
#include "config.hpp"
#include "llm/chat_client.hpp"
#include "tts/synthesizer.hpp"

namespace velmora::engine {

// What every session shares: the recogniser and synthesiser, and two pools: `cpu` (sized to
// the machine) runs recognition and synthesis, `io` runs the blocking chat requests, which
// mostly wait on the network.
struct EngineServices {
  const Config& config;
  Synthesizer& synthesizer;
  Recognizer* recognizer;  // null when the speech model could not be loaded
  boost::asio::thread_pool& cpu;
  boost::asio::thread_pool& io;
};

// Limits on what one connection may send.
inline constexpr std::size_t kMaxChunkSamples = 4096;
inline constexpr std::size_t kMaxAnswerSamples = 16000 * 180;  // three minutes of speech
inline constexpr std::size_t kMaxTextBytes = 16 * 1024;
inline constexpr std::size_t kMaxTokenBytes = 4096;
inline constexpr std::size_t kMaxVoiceFileBase64 = 12 * 1024 * 1024;
inline constexpr std::size_t kMaxWaitingTurns = 8;  // answers sent while a reply still runs

// One WebSocket connection's conversation with the page: the message protocol, the binding
// to one interview session and its reply chains. Every public call and every piece of state
// below lives on the connection's strand; replies are produced on the pools and posted back.
class Session : public std::enable_shared_from_this<Session> {
 public:
  using Send = std::function<void(std::string)>;  // called on the strand

  Session(EngineServices& services, boost::asio::any_io_executor strand, Send send,
          std::string label);
  ~Session();

  void on_text(std::string_view message);
  void on_closed();

  struct Binding;
  struct Turn;

 private:
  void start_session(const nlohmann::json& m);
  void handle_text_input(const nlohmann::json& m);
  void handle_audio_chunk(const nlohmann::json& m);
  void handle_audio_end();
  void handle_interrupt(const nlohmann::json& m);
  void handle_voice_file(const nlohmann::json& m);
  void end_session(std::string_view why);

  void enqueue(std::shared_ptr<Turn> turn);
  void start_next_turn();
  void run_turn(const std::shared_ptr<Turn>& turn);  // on the io pool
  // On the turn's synth strand, after its clips; sends `error` first when it is not empty.
  void finish_turn(const std::shared_ptr<Turn>& turn, int outcome, const std::string& error);
  void cancel_current_work();

  // Posts a message for the page; it is dropped if the turn's generation is no longer current
  // by the time it reaches the strand (an interruption, a new session or the end came first).
  void emit(std::uint64_t generation, std::string message);
  void reject_answer(std::string_view message);

  EngineServices& services_;
  boost::asio::any_io_executor strand_;
  Send send_;
  std::string label_;

  bool closed_ = false;
  std::uint64_t generation_ = 0;
  std::uint64_t handshake_ = 0;
  std::shared_ptr<Binding> binding_;
  std::shared_ptr<CancelSource> handshake_cancel_;
  std::vector<float> answer_;
  bool answer_rejected_ = false;
  std::deque<std::shared_ptr<Turn>> queue_;
  std::shared_ptr<Turn> running_;
  std::shared_ptr<Turn> last_turn_;
};

}  // namespace velmora::engine
