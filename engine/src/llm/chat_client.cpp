/*
 * Talks to an OpenAI-style chat service. complete() posts the messages with streaming requested.
 * It reads server-sent events through SseParser and parse_stream_event and passes each piece of
 * text to on_text, but it also accepts a plain JSON chat.completion. check_models() is a lighter
 * probe of /models. Both map transport errors, HTTP codes and unreadable bodies to a ChatStatus
 * with a detail text. CancelSource links a caller on another thread to whichever client is
 * currently running, through attach before the call and detach after it.
 */
#include "llm/chat_client.hpp"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "llm/sse_parser.hpp"

namespace velmora::engine {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Only this much of a failed reply is kept, enough to read its error code.
constexpr std::size_t kMaxErrorBody = 64 * 1024;
// This caps the total bytes of a successful reply, streamed or not.
constexpr std::size_t kMaxReplyBytes = 4 * 1024 * 1024;

// Keep-alive is off and redirects are not followed, so a 3xx answer lands in status_for_http as
// refused.
std::unique_ptr<httplib::Client> make_client(const BaseUrl& base, std::chrono::milliseconds connect,
                                             std::chrono::milliseconds read) {
  auto cli = std::make_unique<httplib::Client>(base.origin());
  cli->set_connection_timeout(connect);
  cli->set_read_timeout(read);
  cli->set_write_timeout(std::chrono::seconds(10));
  cli->set_keep_alive(false);
  cli->set_follow_location(false);
  cli->enable_server_certificate_verification(true);
  return cli;
}

// 410 means the session has ended, and 401 or 403 means the token was refused. Every other code,
// including 3xx, 429 and 5xx, counts as refused.
ChatStatus status_for_http(int status) {
  if (status == 410) return ChatStatus::session_gone;
  if (status == 401 || status == 403) return ChatStatus::unauthorized;
  return ChatStatus::refused;
}

// A failed read is reported as timed_out and a stopped client as cancelled; every other transport
// error counts as unreachable.
ChatStatus status_for_error(httplib::Error e) {
  switch (e) {
    case httplib::Error::Read:
      return ChatStatus::timed_out;
    case httplib::Error::Canceled:
      return ChatStatus::cancelled;
    default:
      return ChatStatus::unreachable;
  }
}

// A substring match, so a value such as "text/event-stream; charset=utf-8" still counts as a
// stream.
bool is_event_stream(const std::string& content_type) {
  return content_type.find("text/event-stream") != std::string::npos;
}

// Text of a whole non-streaming chat.completion, or nullopt when it is not one.
std::optional<std::string> completion_text(const std::string& body) {
  const json j = json::parse(body, nullptr, false);
  if (!j.is_object() || !j.contains("choices") || !j["choices"].is_array() ||
      j["choices"].empty()) {
    return std::nullopt;
  }
  const auto& choice = j["choices"][0];
  if (!choice.is_object()) return std::nullopt;
  const auto msg = choice.find("message");
  if (msg == choice.end() || !msg->is_object()) return std::nullopt;
  const auto content = msg->find("content");
  if (content == msg->end()) return std::nullopt;
  if (content->is_null()) return std::string{};
  if (!content->is_string()) return std::nullopt;
  return content->get<std::string>();
}

}  // namespace

std::string describe(ChatStatus status) {
  switch (status) {
    case ChatStatus::ok:
      return "OK";
    case ChatStatus::cancelled:
      return "The reply was stopped.";
    case ChatStatus::session_gone:
      return "This interview session has already ended.";
    case ChatStatus::unauthorized:
      return "The interviewer service refused this session's token.";
    case ChatStatus::unreachable:
      return "The interviewer service could not be reached.";
    case ChatStatus::timed_out:
      return "The interviewer service took too long to answer.";
    case ChatStatus::refused:
      return "The interviewer service could not answer right now.";
    case ChatStatus::garbage:
      return "The interviewer service sent a reply that could not be read.";
  }
  // Reached only for a value outside the listed statuses.
  return "The interviewer service failed.";
}

// The stop function runs under the same mutex as attach and detach, so it cannot run on a client
// that detach has just released.
void CancelSource::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  if (stop_) stop_();
}

void CancelSource::attach(std::function<void()> stop) {
  std::lock_guard lock(mutex_);
  stop_ = std::move(stop);
  // A cancel that came before attach still stops the request as soon as it is attached.
  if (cancelled_ && stop_) stop_();
}

void CancelSource::detach() {
  std::lock_guard lock(mutex_);
  stop_ = nullptr;
}

// "[DONE]" ends the stream. A non-object, an "error" member, missing choices or a non-string,
// non-null content marks the event as bad. An empty choices array, a missing delta or a null
// content is accepted with no text.
ChunkResult parse_stream_event(std::string_view data) {
  ChunkResult r;
  if (data == "[DONE]") {
    r.done = true;
    return r;
  }
  const json j = json::parse(data, nullptr, false);
  if (!j.is_object()) {
    r.ok = false;
    return r;
  }
  if (auto err = j.find("error"); err != j.end()) {
    r.ok = false;
    if (err->is_object() && err->contains("message") && (*err)["message"].is_string()) {
      r.error = (*err)["message"].get<std::string>();
    } else {
      r.error = "error event";
    }
    return r;
  }
  const auto choices = j.find("choices");
  if (choices == j.end() || !choices->is_array()) {
    r.ok = false;
    return r;
  }
  // Some servers send a last chunk with no choices (usage only); it carries no text.
  if (choices->empty()) return r;
  const auto& choice = (*choices)[0];
  if (!choice.is_object()) {
    r.ok = false;
    return r;
  }
  if (auto delta = choice.find("delta"); delta != choice.end() && delta->is_object()) {
    if (auto content = delta->find("content"); content != delta->end()) {
      if (content->is_string()) {
        r.text = content->get<std::string>();
      } else if (!content->is_null()) {
        r.ok = false;
      }
    }
  }
  return r;
}

ChatClient::ChatClient(BaseUrl base, std::string token, ChatTimeouts timeouts)
    : base_(std::move(base)), token_(std::move(token)), timeouts_(timeouts) {}

// The connect timeout is the smaller of the limit and the configured one, and the limit also
// bounds the read. Cancellation is optional here.
ChatOutcome ChatClient::check_models(std::chrono::milliseconds limit, CancelSource* cancel) const {
  auto cli = make_client(base_, std::min(limit, timeouts_.connect), limit);
  if (cancel) cancel->attach([c = cli.get()] { c->stop(); });
  const httplib::Headers headers = {{"Authorization", "Bearer " + token_},
                                    {"Accept", "application/json"}};
  auto res = cli->Get(base_.path + "/models", headers);
  if (cancel) cancel->detach();
  if (!res) {
    // A stopped request is reported as cancelled, whatever transport error the stop produced.
    if (cancel && cancel->cancelled()) return {ChatStatus::cancelled, 0, "cancelled"};
    return {status_for_error(res.error()), 0, httplib::to_string(res.error())};
  }
  if (res->status < 200 || res->status >= 300) {
    return {status_for_http(res->status), res->status, "HTTP " + std::to_string(res->status)};
  }
  const json j = json::parse(res->body, nullptr, false);
  // Only the shape is checked, an object with a "data" array; the listed models are not looked at.
  if (!j.is_object() || !j.contains("data") || !j["data"].is_array()) {
    return {ChatStatus::garbage, res->status, "the model list is not a JSON list object"};
  }
  return {ChatStatus::ok, res->status, {}};
}

ChatOutcome ChatClient::complete(const std::vector<ChatMessage>& messages,
                                 const std::function<void(std::string_view)>& on_text,
                                 CancelSource& cancel) const {
  json body = {{"model", kModel}, {"stream", true}, {"messages", json::array()}};
  for (const auto& m : messages)
    body["messages"].push_back({{"role", m.role}, {"content", m.content}});

  auto cli = make_client(base_, timeouts_.connect, timeouts_.read);
  // The total deadline is checked only when bytes arrive, so a server that stays silent is bounded
  // by the read timeout instead.
  const auto deadline = Clock::now() + timeouts_.total;

  httplib::Request req;
  req.method = "POST";
  req.path = base_.path + "/chat/completions";
  req.headers = {{"Authorization", "Bearer " + token_},
                 {"Accept", "text/event-stream, application/json"}};
  // The replace handler turns invalid UTF-8 in the messages into replacement characters instead of
  // throwing.
  req.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
  req.set_header("Content-Type", "application/json");

  int status = 0;
  bool streaming = false;
  std::string collected;  // error body, or a non-streaming answer
  std::size_t received = 0;
  SseParser sse;
  ChatOutcome failure{ChatStatus::ok, 0, {}};
  bool done = false;

  // Stops at the first bad event or at [DONE], so events after [DONE] in the same batch never
  // reach on_text.
  auto handle_events = [&](const std::vector<std::string>& events) {
    for (const auto& data : events) {
      if (done) return;
      auto chunk = parse_stream_event(data);
      if (!chunk.ok) {
        failure = {ChatStatus::garbage, status,
                   chunk.error.empty() ? "malformed stream event" : "stream error: " + chunk.error};
        return;
      }
      if (chunk.done) {
        done = true;
        return;
      }
      if (!chunk.text.empty()) on_text(chunk.text);
    }
  };

  // Runs once the headers arrive; returning false when already cancelled stops the transfer before
  // any body is read.
  req.response_handler = [&](const httplib::Response& r) {
    status = r.status;
    streaming = is_event_stream(r.get_header_value("Content-Type"));
    return !cancel.cancelled();
  };
  // Order matters here. Cancellation is checked first and the deadline second. Then an error body
  // is collected, with reading continuing past the cap; with 65,000 bytes kept and 1,000 arriving,
  // only 536 are added. Only after that are the size cap and the content handled.
  req.content_receiver = [&](const char* data, std::size_t len, std::uint64_t, std::uint64_t) {
    if (cancel.cancelled()) return false;
    received += len;
    if (Clock::now() > deadline) {
      failure = {ChatStatus::timed_out, status, "the reply went on past the time limit"};
      return false;
    }
    const bool success = status >= 200 && status < 300;
    if (!success) {
      if (collected.size() < kMaxErrorBody)
        collected.append(data, std::min(len, kMaxErrorBody - collected.size()));
      return true;
    }
    if (received > kMaxReplyBytes) {
      failure = {ChatStatus::garbage, status, "the reply is too long"};
      return false;
    }
    if (!streaming) {
      collected.append(data, len);
      return true;
    }
    handle_events(sse.feed(std::string_view(data, len)));
    // Returning false after [DONE] ends the transfer early, which makes send report failure; the
    // checks after the call rely on that.
    return failure.status == ChatStatus::ok && !done;
  };

  // Attached right before the send and detached right after it, so a cancel never stops a client
  // that no longer exists.
  cancel.attach([c = cli.get()] { c->stop(); });
  httplib::Response res;
  httplib::Error error = httplib::Error::Success;
  const bool sent = cli->send(req, res, error);
  cancel.detach();

  // The checks run in this order: cancellation, a failure found while reading, a finished stream,
  // a transport error and then the HTTP status. So a [DONE] that cut the transfer short still
  // counts as success.
  if (cancel.cancelled()) return {ChatStatus::cancelled, status, "cancelled"};
  if (failure.status != ChatStatus::ok) return failure;
  if (done) return {ChatStatus::ok, status, {}};
  if (!sent) {
    // The receiver stops reading at [DONE]; anything else that ends the call is a failure.
    return {status_for_error(error), status, httplib::to_string(error)};
  }
  // An error code of "session_ended" means session_gone whatever the HTTP status. Otherwise only
  // the status decides: a 500 with code "x" gives refused and the detail "HTTP 500 x".
  if (status < 200 || status >= 300) {
    std::string detail = "HTTP " + std::to_string(status);
    const json j = json::parse(collected, nullptr, false);
    if (j.is_object() && j.contains("error") && j["error"].is_object() &&
        j["error"].contains("code") && j["error"]["code"].is_string()) {
      const auto code = j["error"]["code"].get<std::string>();
      detail += " " + code;
      if (code == "session_ended") return {ChatStatus::session_gone, status, detail};
    }
    return {status_for_http(status), status, detail};
  }
  if (streaming) {
    // Handles any events the parser still held when the body ended.
    handle_events(sse.finish());
    if (failure.status != ChatStatus::ok) return failure;
    return {ChatStatus::ok, status, {}};  // a stream that ends without [DONE] is still whole
  }
  // A non-streaming answer is passed to on_text once, as a whole.
  auto text = completion_text(collected);
  if (!text) return {ChatStatus::garbage, status, "the answer is not a chat completion"};
  if (!text->empty()) on_text(*text);
  return {ChatStatus::ok, status, {}};
}

}  // namespace velmora::engine
