#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "llm/base_url.hpp"

namespace velmora::engine {

struct ChatMessage {
  std::string role;  // "user", "assistant" or "system"
  std::string content;
};

struct ChatTimeouts {
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds read{30000};
  std::chrono::milliseconds total{120000};
};

enum class ChatStatus {
  ok,
  cancelled,     // interrupted by us
  session_gone,  // HTTP 410: the interview session has ended on the service
  unauthorized,  // HTTP 401/403: the token is wrong
  unreachable,   // no connection
  timed_out,     // connected, but the answer stopped coming
  refused,       // any other non-2xx answer
  garbage,       // a 2xx answer that is not a chat completion
};

struct ChatOutcome {
  ChatStatus status = ChatStatus::ok;
  int http_status = 0;
  std::string detail;  // for the log only; never holds the token
};

// A sentence a person can read for each failure, as sent to the page in `error` messages.
std::string describe(ChatStatus status);

// Lets another thread stop a request at once, even while it waits for the next bytes.
class CancelSource {
 public:
  void cancel();
  bool cancelled() const { return cancelled_.load(); }

  // While a request runs, `stop` aborts its connection; cleared when it ends.
  void attach(std::function<void()> stop);
  void detach();

 private:
  std::mutex mutex_;
  std::atomic<bool> cancelled_{false};
  std::function<void()> stop_;
};

// The OpenAI-compatible chat endpoint of one interview session: GET {base}/models and
// POST {base}/chat/completions with the session's token as bearer. Blocking; each call opens
// its own connection, so one client may serve calls from several threads.
class ChatClient {
 public:
  static constexpr std::string_view kModel = "velmora-interviewer";

  ChatClient(BaseUrl base, std::string token, ChatTimeouts timeouts);

  // Checks that the endpoint answers for this token.
  ChatOutcome check_models(std::chrono::milliseconds limit, CancelSource* cancel = nullptr) const;

  // Asks for the next reply to `messages`, streamed. Each piece of reply text goes to on_text
  // as it arrives (a non-streaming answer arrives as one piece).
  ChatOutcome complete(const std::vector<ChatMessage>& messages,
                       const std::function<void(std::string_view)>& on_text,
                       CancelSource& cancel) const;

  const BaseUrl& base() const { return base_; }

 private:
  BaseUrl base_;
  std::string token_;
  ChatTimeouts timeouts_;
};

// Reads one event of a chat stream: answers false for malformed data; sets done on "[DONE]".
// Exposed for tests.
struct ChunkResult {
  bool ok = true;
  bool done = false;
  std::string text;
  std::string error;  // an error object inside the stream
};
ChunkResult parse_stream_event(std::string_view data);

}  // namespace velmora::engine
