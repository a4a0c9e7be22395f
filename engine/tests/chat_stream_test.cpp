/*
 * Tests the chat streaming stack layer by layer. First the SSE parser that turns raw event-stream
 * bytes into data payloads, then the decoder that reads one payload as a completion delta, then
 * ChatClient against a loopback HTTP server whose route segment picks each kind of answer. The
 * fake server records the last request body so a test can check what the client sent. Each
 * FakeEndpoint listens from its constructor until its destructor stops and joins it, so a test
 * owns one for its whole scope.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>
#include <thread>

#include "llm/chat_client.hpp"
#include "llm/sse_parser.hpp"

namespace velmora::engine {
namespace {

using namespace std::chrono_literals;

TEST(SseParser, ReassemblesEventsCutAnywhere) {
  // The stream mixes CRLF and LF line ends, a comment line, event and id fields, and a two-line
  // data field. Only data lines contribute, and consecutive data lines are joined with a newline,
  // giving "two\nlines".
  const std::string stream =
      ": keep-alive\r\n\r\ndata: {\"a\":1}\r\n\r\nevent: x\ndata:two\ndata: lines\n\nid: 7\ndata: "
      "[DONE]\n\n";
  const std::vector<std::string> want = {"{\"a\":1}", "two\nlines", "[DONE]"};
  // Every way of cutting the stream in two gives the same events.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    SseParser p;
    // cut runs from 0 to size inclusive, so an empty first half and an empty second half are both
    // tried; any partial line must be carried from one feed call to the next.
    auto events = p.feed(std::string_view(stream).substr(0, cut));
    for (auto& e : p.feed(std::string_view(stream).substr(cut))) events.push_back(std::move(e));
    // finish is called as at end of input; the events from both feeds and finish together are what
    // is compared.
    for (auto& e : p.finish()) events.push_back(std::move(e));
    EXPECT_EQ(events, want) << "cut at " << cut;
  }
}

TEST(SseParser, FinishDeliversAnEventWithoutItsBlankLine) {
  SseParser p;
  // With no terminating blank line, feed holds the event back and only finish releases it.
  EXPECT_TRUE(p.feed("data: last").empty());
  EXPECT_EQ(p.finish(), std::vector<std::string>{"last"});
}

TEST(ChatStreamEvent, ReadsDeltasAndRefusesMalformedOnes) {
  struct Case {
    const char* data;
    bool ok;
    bool done;
    const char* text;
  };
  // ok is false for an error object, a non-string content, an object without choices, and
  // non-JSON. A null content, a role-only delta, a finish_reason and an empty choices list are all
  // accepted with no text. Only the literal [DONE] sets done.
  const Case cases[] = {
      {R"({"object":"chat.completion.chunk","choices":[{"index":0,"delta":{"content":"Hi."},"finish_reason":null}]})",
       true, false, "Hi."},
      {R"({"choices":[{"delta":{"role":"assistant"}}]})", true, false, ""},
      {R"({"choices":[{"delta":{"content":null},"finish_reason":"stop"}]})", true, false, ""},
      {R"({"choices":[],"usage":{"total_tokens":3}})", true, false, ""},
      {"[DONE]", true, true, ""},
      {R"({"error":{"message":"overloaded"}})", false, false, ""},
      {R"({"choices":[{"delta":{"content":42}}]})", false, false, ""},
      {R"({"nothing":true})", false, false, ""},
      {"<html>", false, false, ""},
  };
  for (const auto& c : cases) {
    const auto r = parse_stream_event(c.data);
    EXPECT_EQ(r.ok, c.ok) << c.data;
    EXPECT_EQ(r.done, c.done) << c.data;
    EXPECT_EQ(r.text, c.text) << c.data;
  }
}

// A chat endpoint on loopback whose behaviour is chosen by the session id in the path.
class FakeEndpoint {
 public:
  FakeEndpoint() {
    // The mode captured in the path is ignored here; every session id gets the same model list.
    server_.Get(R"(/s/(\w+)/llm/models)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"object":"list","data":[{"id":"velmora-interviewer","object":"model"}]})",
                      "application/json");
    });
    server_.Post(R"(/s/(\w+)/llm/chat/completions)", [this](const httplib::Request& req,
                                                            httplib::Response& res) {
      // Overwritten on every POST, so after a loop of cases it holds only the last request's body.
      last_body_ = req.body;
      const std::string mode = req.matches[1];
      // Builds one SSE event in the shape of a streamed completion: a single choice whose delta
      // carries the text.
      auto chunk = [](const std::string& text) {
        return "data: " +
               nlohmann::json{{"object", "chat.completion.chunk"},
                              {"choices", {{{"index", 0}, {"delta", {{"content", text}}}}}}}
                   .dump() +
               "\n\n";
      };
      if (mode == "stream") {
        // Two deltas and then [DONE]; the client is expected to concatenate them into "Hello. How
        // are you?".
        res.set_content(chunk("Hello. ") + chunk("How are you?") + "data: [DONE]\n\n",
                        "text/event-stream");
      } else if (mode == "json") {
        // A whole non-streamed completion, so the client must also read a single message answered
        // as application/json.
        res.set_content(
            R"({"object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":"Whole reply."},"finish_reason":"stop"}]})",
            "application/json");
      } else if (mode == "gone") {
        res.status = 410;
        res.set_content(
            R"({"error":{"code":"session_ended","message":"The interview has ended."}})",
            "application/json");
      } else if (mode == "unauthorized") {
        res.status = 401;
        res.set_content(R"({"error":{"code":"unauthorized","message":"Bad token."}})",
                        "application/json");
      } else if (mode == "busy") {
        // A 503 with a plain-text body, expected below to map to refused.
        res.status = 503;
        res.set_content("busy", "text/plain");
      } else if (mode == "garbage") {
        res.set_content("data: not json\n\n", "text/event-stream");
      } else if (mode == "html") {
        res.set_content("<html>hello</html>", "text/html");
      } else if (mode == "hang") {
        // Sends one delta and then holds the connection silent for up to 2 s (100 × 20 ms) before
        // returning false to end the stream. stopping_ cuts the wait short so the destructor does
        // not block on it.
        res.set_chunked_content_provider("text/event-stream", [this](std::size_t,
                                                                     httplib::DataSink& sink) {
          const std::string first = "data: {\"choices\":[{\"delta\":{\"content\":\"Wait\"}}]}\n\n";
          sink.write(first.data(), first.size());
          for (int i = 0; i < 100 && !stopping_; ++i) std::this_thread::sleep_for(20ms);
          return false;
        });
      }
    });
    // Binding before the listener thread starts makes port_ valid as soon as the constructor
    // returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FakeEndpoint() {
    // stopping_ is set first so a hang handler still sleeping leaves its loop; stop then ends
    // listen_after_bind and join can return.
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  // The path is /s/<mode>/llm, so the client's /chat/completions and /models suffixes land on the
  // routes above with the mode captured.
  BaseUrl base(const std::string& mode) const {
    return {"http", "127.0.0.1", port_, "/s/" + mode + "/llm"};
  }
  std::string last_body_;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

TEST(ChatClient, MapsEveryKindOfAnswer) {
  FakeEndpoint endpoint;
  struct Case {
    const char* mode;
    ChatStatus status;
    const char* text;
  };
  const Case cases[] = {
      {"stream", ChatStatus::ok, "Hello. How are you?"},
      {"json", ChatStatus::ok, "Whole reply."},
      {"gone", ChatStatus::session_gone, ""},
      {"unauthorized", ChatStatus::unauthorized, ""},
      {"busy", ChatStatus::refused, ""},
      {"garbage", ChatStatus::garbage, ""},
      {"html", ChatStatus::garbage, ""},
      {"hang", ChatStatus::timed_out, "Wait"},
  };
  for (const auto& c : cases) {
    // Of these three limits, the hang case's 2 s silence after its first delta must trip one. The
    // expected result is timed_out, with "Wait" already delivered through the callback.
    ChatClient client(endpoint.base(c.mode), "tok-123", {1000ms, 300ms, 10s});
    CancelSource cancel;
    std::string text;
    const auto outcome = client.complete(
        {{"user", "[[VELMORA:START]]"}}, [&](std::string_view t) { text += t; }, cancel);
    EXPECT_EQ(outcome.status, c.status) << c.mode << ": " << outcome.detail;
    EXPECT_EQ(text, c.text) << c.mode;
  }
  // last_body_ now holds the request of the final case, hang. It shows the body the client builds:
  // a fixed model name, stream true, and messages as role and content pairs.
  const auto body = nlohmann::json::parse(endpoint.last_body_);
  EXPECT_EQ(body["model"], "velmora-interviewer");
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(body["messages"],
            nlohmann::json::parse(R"([{"role":"user","content":"[[VELMORA:START]]"}])"));
}

TEST(ChatClient, CancelStopsARequestThatIsWaitingForBytes) {
  FakeEndpoint endpoint;
  // The 30 s and 60 s limits are far beyond the 200 ms cancel and the 2 s silence, so only
  // cancellation can end this request, and the outcome must be cancelled rather than timed_out.
  ChatClient client(endpoint.base("hang"), "tok", {1000ms, 30s, 60s});
  CancelSource cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancel.cancel();
  });
  const auto outcome = client.complete(
      {{"user", "hi"}}, [](std::string_view) {}, cancel);
  // Joined after complete returns, so the cancel source outlives the canceller's use of it.
  canceller.join();
  EXPECT_EQ(outcome.status, ChatStatus::cancelled);
}

TEST(ChatClient, ModelCheckTellsUnreachableFromRefused) {
  FakeEndpoint endpoint;
  ChatClient ok(endpoint.base("stream"), "tok", {});
  EXPECT_EQ(ok.check_models(2s).status, ChatStatus::ok);
  // No route matches /nowhere/models, so the server answers with an HTTP error and the check
  // reports refused; unreachable is kept for a failed connection.
  ChatClient wrong_path({"http", "127.0.0.1", endpoint.base("x").port, "/nowhere"}, "tok", {});
  EXPECT_EQ(wrong_path.check_models(2s).status, ChatStatus::refused);
  // A port nobody listens on: bind one, then close it.
  int dead_port;
  {
    boost::asio::io_context ioc;
    // Port 0 asks the OS for a free port. Leaving the block destroys the acceptor, so the
    // connection attempt below finds no listener.
    boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
    dead_port = a.local_endpoint().port();
  }
  ChatClient dead({"http", "127.0.0.1", dead_port, "/llm"}, "tok", {});
  EXPECT_EQ(dead.check_models(2s).status, ChatStatus::unreachable);
}

}  // namespace
}  // namespace velmora::engine
