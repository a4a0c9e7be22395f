// End-to-end: the real velmora-engine process, a real WebSocket client and a fake chat endpoint.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <cctype>

#include "engine_harness.hpp"
#include "velmora/common/base64.hpp"
#include "velmora/common/wav.hpp"

namespace velmora::engine::testing {
namespace {

// The text-input that opens an interview; the later request checks show [[VELMORA:START]] reaching
// the chat endpoint as the first user message unchanged.
const json kStartMarker = {
    {"type", "text-input"}, {"text", "[[VELMORA:START]]"}, {"images", json::array()}};

// The [[TYPED]] prefix marks a typed answer and is passed through into the chat request as part of
// the user content.
json typed(const std::string& answer) {
  return {{"type", "text-input"}, {"text", "[[TYPED]] " + answer}, {"images", json::array()}};
}

// Control messages are told apart by their text, so a chain reads like
// control:conversation-chain-start, audio, …
std::vector<std::string> types_of(const std::vector<json>& chain) {
  std::vector<std::string> out;
  for (const auto& m : chain) {
    std::string t = m["type"];
    if (t == "control") t += ":" + m["text"].get<std::string>();
    out.push_back(t);
  }
  return out;
}

// Each audio message carries the sentence it speaks in display_text.text; these are collected in
// arrival order.
std::vector<std::string> sentences_of(const std::vector<json>& chain) {
  std::vector<std::string> out;
  for (const auto& m : chain) {
    if (m["type"] == "audio") out.push_back(m["display_text"]["text"]);
  }
  return out;
}

// Going through unsigned char keeps tolower defined for bytes above 127.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// One engine for the whole suite, as the host runs one for all its interviews.
class EngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    chat_ = std::make_unique<FakeChat>();
    engine_ = std::make_unique<EngineProcess>(std::vector<std::pair<std::string, std::string>>{
        {"VELMORA_ENGINE_CHAT_TIMEOUT_MS", "1000"},
        {"VELMORA_ENGINE_ALLOW_ORIGINS", "http://127.0.0.1:4173"}});
  }
  static void TearDownTestSuite() {
    // The engine is reset before the fake chat server it talks to.
    engine_.reset();
    chat_.reset();
  }
  static std::unique_ptr<FakeChat> chat_;
  static std::unique_ptr<EngineProcess> engine_;

  // Each call opens a new WebSocket to the shared engine, so tests do not share a session.
  WsClient connect() { return WsClient(engine_->port()); }
};

std::unique_ptr<FakeChat> EngineTest::chat_;
std::unique_ptr<EngineProcess> EngineTest::engine_;

TEST_F(EngineTest, OnlyTheAppsOwnPagesMayOpenTheSocket) {
  struct Case {
    const char* origin;
    bool allowed;
  };
  // An empty origin sends no Origin header. Besides that, only the app scheme, one localhost port
  // and the configured origin are accepted. Another localhost port, a foreign site and the literal
  // string null are refused.
  const Case cases[] = {
      {"", true},  // not a browser page
      {"velmora-app://localhost", true},
      {"http://localhost:5188", true},
      {"http://127.0.0.1:4173", true},  // added by setting
      {"https://evil.example", false},
      {"http://localhost:5189", false},
      {"null", false},
  };
  for (const auto& c : cases) {
    bool opened = true;
    // The WsClient constructor throws when the upgrade is refused, which is how a rejected origin
    // shows up here.
    try {
      WsClient ws(engine_->port(), "/client-ws", c.origin);
    } catch (const std::exception&) {
      opened = false;
    }
    EXPECT_EQ(opened, c.allowed) << "origin '" << c.origin << "'";
  }
}

TEST_F(EngineTest, HandshakeIsReadyOnlyForAWorkingEndpointAndToken) {
  struct Case {
    const char* name;
    std::string base_url;
    std::string token;
    const char* expected;
  };
  // Each case starts a session on a fresh connection. Ready comes only for the right token on a
  // live endpoint. A 401, a 410, a closed port, a non-http or malformed address, an empty token,
  // or a token with a line break all give an error.
  const Case cases[] = {
      {"working endpoint", chat_->base_url("reply"), FakeChat::kToken, "interview-session-ready"},
      {"wrong token (401)", chat_->base_url("reply"), "someone-else", "interview-session-error"},
      {"session already ended (410)", chat_->base_url("ended"), FakeChat::kToken,
       "interview-session-error"},
      {"nobody listening", "http://127.0.0.1:1/v1/sessions/x/llm", FakeChat::kToken,
       "interview-session-error"},
      {"not http", "ftp://127.0.0.1/llm", FakeChat::kToken, "interview-session-error"},
      {"not an address", "localhost", FakeChat::kToken, "interview-session-error"},
      {"empty token", chat_->base_url("reply"), "", "interview-session-error"},
      {"token with a line break", chat_->base_url("reply"), "abc\r\nX-Evil: 1",
       "interview-session-error"},
  };
  for (const auto& c : cases) {
    auto ws = connect();
    EXPECT_EQ(ws.start_session(c.base_url, c.token), c.expected) << c.name;
  }
  // Wrong field types are refused the same way, with a message.
  auto ws = connect();
  // base_url given as a number instead of a string.
  ws.send({{"type", "interview-session-start"}, {"base_url", 42}, {"token", FakeChat::kToken}});
  const auto m = ws.wait_for("interview-session-error");
  ASSERT_TRUE(m.has_value());
  EXPECT_FALSE((*m)["message"].get<std::string>().empty());
}

TEST_F(EngineTest, StartMarkerYieldsAChainOfSentencesInOrderThenTheConversationGoesOn) {
  auto ws = connect();
  ASSERT_EQ(ws.start_session(chat_->base_url("reply"), FakeChat::kToken, "marius"),
            "interview-session-ready");
  // Requests are counted from here, because the shared fake chat keeps the requests of earlier
  // tests.
  const auto before = chat_->requests().size();
  ws.send(kStartMarker);
  const auto chain = ws.read_chain();
  const auto& want = FakeChat::reply_sentences();
  // A full reply is framed by chain-start and chain-end controls, with one audio message per
  // sentence and backend-synth-complete after the last. Here that means three sentences, matching
  // reply_sentences.
  EXPECT_EQ(types_of(chain),
            (std::vector<std::string>{"control:conversation-chain-start", "audio", "audio", "audio",
                                      "backend-synth-complete", "control:conversation-chain-end"}));
  EXPECT_EQ(sentences_of(chain), want);
  for (const auto& m : chain) {
    if (m["type"] != "audio") continue;
    // Each clip is base64-encoded WAV that must decode, at 16000 Hz.
    const auto bytes = base64::decode(m["audio"].get<std::string>());
    ASSERT_TRUE(bytes.has_value());
    const auto audio = wav::decode(*bytes);
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(audio->sample_rate, 16000);
    EXPECT_GT(audio->samples.size(), 8000u);  // at least half a second of speech per sentence
  }
  // Reports playback done, as the page does after the last clip, before the next answer is sent.
  ws.send({{"type", "frontend-playback-complete"}});

  // The next turn carries the whole conversation so far.
  ws.send(typed("I build payment systems."));
  EXPECT_TRUE(is_chain_end(ws.read_chain().back()));
  const auto requests = chat_->requests();
  // Two new requests: the start turn and this typed answer.
  ASSERT_EQ(requests.size(), before + 2);
  std::string reply;
  // The stored assistant message is the reply's sentences joined by single spaces; "A." and "B?"
  // would give "A. B?".
  for (const auto& s : want) reply += (reply.empty() ? "" : " ") + s;
  EXPECT_EQ(requests.back().body["messages"],
            (json::array({{{"role", "user"}, {"content", "[[VELMORA:START]]"}},
                          {{"role", "assistant"}, {"content", reply}},
                          {{"role", "user"}, {"content", "[[TYPED]] I build payment systems."}}})));
  EXPECT_EQ(requests.back().body["model"], "velmora-interviewer");
  EXPECT_EQ(requests.back().body["stream"], true);
}

TEST_F(EngineTest, SpokenAnswerIsRecognisedBeforeTheReply) {
  auto ws = connect();
  ASSERT_EQ(ws.start_session(chat_->base_url("reply")), "interview-session-ready");
  const auto before = chat_->requests().size();
  // Speech is synthesised from this sentence and sent as a spoken answer. Recognition needs to
  // find only the key words, not the exact wording.
  send_answer(
      ws, flite_speech(
              "I have five years of experience building payment systems and I led a team of four "
              "engineers"));
  // The transcription must come first, before any chain message; 20 s allows for recognising the
  // whole clip.
  const auto first = ws.next(20s);
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ((*first)["type"], "user-input-transcription");
  const std::string text = lower((*first)["text"]);
  for (const char* word : {"experience", "payment", "team", "engineers"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word << " not in: " << text;
  }
  const auto chain = ws.read_chain();
  EXPECT_EQ(sentences_of(chain).size(), FakeChat::reply_sentences().size());
  EXPECT_TRUE(is_chain_end(chain.back()));
  ASSERT_TRUE(chat_->wait_requests(before + 1));
  // The last user message sent to chat is exactly the transcribed text, with no prefix.
  EXPECT_EQ(chat_->requests().back().body["messages"].back()["content"], (*first)["text"]);
}

TEST_F(EngineTest, EmptyOrSilentAnswerGivesEmptyTranscriptionAndAChainEnd) {
  auto ws = connect();
  ASSERT_EQ(ws.start_session(chat_->base_url("reply")), "interview-session-ready");
  const auto before = chat_->requests().size();
  // Both an empty answer and one second of silence (16000 zero samples at 16 kHz) must give an
  // empty transcription.
  for (const auto& samples : {std::vector<float>{}, std::vector<float>(16000, 0.0f)}) {
    send_answer(ws, samples);
    const auto transcription = ws.next();
    ASSERT_TRUE(transcription.has_value());
    EXPECT_EQ(*transcription, (json{{"type", "user-input-transcription"}, {"text", ""}}));
    const auto chain = ws.read_chain();
    ASSERT_FALSE(chain.empty());
    EXPECT_TRUE(is_chain_end(chain.back()));
    EXPECT_TRUE(sentences_of(chain).empty());
  }
  EXPECT_EQ(chat_->requests().size(), before);  // nothing to answer, so no chat request
}

TEST_F(EngineTest, InterruptStopsTheClipsAndKeepsOnlyTheHeardText) {
  // stale: the page interrupted before it saw this reply start, so it reports the previous
  // reply's sentences; nothing of this reply counts as heard then.
  for (const bool stale : {false, true}) {
    auto ws = connect();
    // The slow mode keeps the reply streaming long enough for the interrupt to land in the middle
    // of it.
    ASSERT_EQ(ws.start_session(chat_->base_url("slow")), "interview-session-ready");
    const auto before = chat_->requests().size();
    ws.send(kStartMarker);
    std::vector<std::string> clips;
    while (clips.size() < 2) {
      auto m = ws.next();
      ASSERT_TRUE(m.has_value());
      if ((*m)["type"] == "audio") clips.push_back((*m)["display_text"]["text"]);
    }
    // When not stale, the heard text is the first two clips joined by a space and must become the
    // stored assistant message. When stale, it matches nothing of this reply, so the reply must
    // vanish from the history.
    const std::string heard = stale ? "Welcome back. Where were we?" : clips[0] + " " + clips[1];
    ws.send({{"type", "interrupt-signal"}, {"text", heard}});
    // The slow reply would go on for seconds; nothing more of it may arrive.
    while (auto m = ws.next(1200ms)) {
      EXPECT_NE((*m)["type"], "audio") << m->dump();
      EXPECT_FALSE(is_chain_end(*m)) << "the interrupted reply must stay silent";
    }
    ws.send(typed("Sorry, go on."));
    const auto next_reply = ws.next();
    ASSERT_TRUE(next_reply.has_value());
    // The very next message after the typed answer is a new chain start, so no late chain end of
    // the interrupted reply slipped in.
    EXPECT_EQ(*next_reply, (json{{"type", "control"}, {"text", "conversation-chain-start"}}));
    ASSERT_TRUE(chat_->wait_requests(before + 2));
    // before + 1 is the second request of this connection, the one for the typed answer, which
    // carries the revised history.
    const auto messages = chat_->requests()[before + 1].body["messages"];
    if (stale) {
      EXPECT_EQ(messages,
                (json::array({{{"role", "user"}, {"content", "[[VELMORA:START]]"}},
                              {{"role", "user"}, {"content", "[[TYPED]] Sorry, go on."}}})));
    } else {
      // Three messages: the start marker, the heard part of the reply, and the typed answer.
      ASSERT_EQ(messages.size(), 3u);
      EXPECT_EQ(messages[1], (json{{"role", "assistant"}, {"content", heard}}));
    }
  }
}

TEST_F(EngineTest, GarbageLeavesTheConnectionUsable) {
  auto ws = connect();
  ASSERT_EQ(ws.start_session(chat_->base_url("reply")), "interview-session-ready");
  struct Case {
    std::string payload;
    bool answers_error;
  };
  // Envelopes that are not objects, lack a string type, or have an unknown type are ignored
  // silently. A known type with a bad field gets an error instead. That covers a non-string text,
  // 20000 characters of text, non-list or non-numeric audio, a list holding 1.5, and one chunk of
  // 5000 samples.
  const std::vector<Case> cases = {
      {"not json at all", false},
      {"[1,2,3]", false},
      {R"({"no":"type"})", false},
      {R"({"type":5})", false},
      {R"({"type":"something-new"})", false},
      {R"({"type":"heartbeat"})", false},
      {R"({"type":"text-input","text":42})", true},
      {R"({"type":"text-input","text":")" + std::string(20000, 'a') + "\"}", true},
      {R"({"type":"mic-audio-data","audio":"loud"})", true},
      {R"({"type":"mic-audio-data","audio":[0.1,1.5]})", true},
      {R"({"type":"mic-audio-data","audio":[0.1,"x"]})", true},
      {json{{"type", "mic-audio-data"}, {"audio", std::vector<float>(5000, 0.0f)}}.dump(), true},
  };
  for (const auto& c : cases) {
    ws.send_text(c.payload);
    if (c.answers_error) {
      const auto m = ws.next(5s);
      ASSERT_TRUE(m.has_value()) << c.payload.substr(0, 80);
      EXPECT_EQ((*m)["type"], "error") << c.payload.substr(0, 80);
      EXPECT_FALSE((*m)["message"].get<std::string>().empty());
      // A refused answer is dropped whole; its end starts nothing.
      if (c.payload.find("mic-audio-data") != std::string::npos)
        ws.send({{"type", "mic-audio-end"}});
    }
  }
  // A binary frame is ignored as well.
  ws.send_binary(std::string("\x00\x01\x02", 3));
  EXPECT_FALSE(ws.next(300ms).has_value());  // nothing answered the ignored messages
  ws.send(kStartMarker);
  const auto chain = ws.read_chain();
  // After all of that, the same connection still produces the normal reply.
  EXPECT_EQ(sentences_of(chain), FakeChat::reply_sentences());
}

TEST_F(EngineTest, AnswersSentDuringAReplyWaitTheirTurnUpToALimit) {
  auto ws = connect();
  ASSERT_EQ(ws.start_session(chat_->base_url("slow")), "interview-session-ready");
  ws.send(kStartMarker);
  ASSERT_TRUE(ws.wait_for("audio").has_value());
  for (int i = 0; i < 10; ++i) ws.send(typed("answer " + std::to_string(i)));
  // The refusals come at once; the running reply goes on meanwhile.
  int errors = 0;
  // Errors are counted for one second, polling every 100 ms, while the first reply keeps
  // streaming.
  const auto until = std::chrono::steady_clock::now() + 1s;
  while (std::chrono::steady_clock::now() < until) {
    const auto m = ws.next(100ms);
    if (m && (*m)["type"] == "error") ++errors;
  }
  EXPECT_EQ(errors, 2);  // eight wait behind the running reply, the rest are refused
}

TEST_F(EngineTest, FailingChatEndpointGivesAReadableErrorAndEndsTheChain) {
  // hang makes the endpoint go silent and garbage sends an unreadable event; either way an error
  // must appear inside the chain and the chain must still end.
  for (const std::string mode : {"hang", "garbage"}) {
    auto ws = connect();
    ASSERT_EQ(ws.start_session(chat_->base_url(mode)), "interview-session-ready") << mode;
    ws.send(kStartMarker);
    const auto chain = ws.read_chain(10s);
    ASSERT_FALSE(chain.empty()) << mode;
    EXPECT_TRUE(is_chain_end(chain.back())) << mode;
    const auto error = std::find_if(chain.begin(), chain.end(),
                                    [](const json& m) { return m["type"] == "error"; });
    ASSERT_NE(error, chain.end()) << mode;
    // More than 10 characters, so the message describes the failure rather than being a bare code.
    EXPECT_GT((*error)["message"].get<std::string>().size(), 10u) << mode;
  }
}

TEST_F(EngineTest, EndedSessionOnTheServiceGivesSessionGone) {
  auto ws = connect();
  ASSERT_EQ(ws.start_session(chat_->base_url("gone")), "interview-session-ready");
  ws.send(kStartMarker);
  // The handshake succeeded on this endpoint; only the chat request answers 410, which is reported
  // as interview-session-gone.
  EXPECT_TRUE(ws.wait_for("interview-session-gone").has_value());
  // The connection is unbound now: a further turn is refused, not sent.
  ws.send(typed("hello?"));
  const auto m = ws.next();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ((*m)["type"], "error");
}

TEST_F(EngineTest, VoiceFileCreateAnswersThatCloningIsUnavailable) {
  // A valid base64 payload, an invalid string and a number all get the same voice-file-error, even
  // with no session started.
  for (const json& audio :
       {json(base64::encode(std::string(1000, 'x'))), json("not base64!"), json(7)}) {
    auto ws = connect();
    ws.send({{"type", "voice-file-create"}, {"audio", audio}});
    const auto m = ws.next();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ((*m)["type"], "voice-file-error");
    // The message must mention cloning, compared case-insensitively.
    EXPECT_NE(lower((*m)["message"]).find("cloning"), std::string::npos);
  }
}

TEST_F(EngineTest, ProbesAndPlainRequestsDoNotDisturbSessions) {
  auto a = connect();
  auto b = connect();
  ASSERT_EQ(a.start_session(chat_->base_url("slow")), "interview-session-ready");
  ASSERT_EQ(b.start_session(chat_->base_url("reply")), "interview-session-ready");
  a.send(kStartMarker);
  b.send(kStartMarker);

  // The host's probes: connect and close at once, many times; and a browser-style GET.
  boost::asio::io_context ioc;
  const boost::asio::ip::tcp::endpoint at(boost::asio::ip::make_address("127.0.0.1"),
                                          engine_->port());
  // Twenty connections are opened and closed without sending a byte.
  for (int i = 0; i < 20; ++i) {
    boost::asio::ip::tcp::socket probe(ioc);
    probe.connect(at);
    probe.close();
  }
  httplib::Client http("127.0.0.1", engine_->port());
  const auto health = http.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  // A plain GET on the socket path gets 426 Upgrade Required, and an unknown path gets 404.
  EXPECT_EQ(http.Get("/client-ws")->status, 426);
  EXPECT_EQ(http.Get("/elsewhere")->status, 404);
  // A WebSocket on another path is refused.
  EXPECT_THROW(WsClient(engine_->port(), "/other"), std::exception);

  const auto chain_b = b.read_chain();
  EXPECT_EQ(sentences_of(chain_b), FakeChat::reply_sentences());
  // a's slow reply was running throughout; the 20 s read covers all of it.
  const auto chain_a = a.read_chain(20s);
  ASSERT_FALSE(chain_a.empty());
  EXPECT_TRUE(is_chain_end(chain_a.back()));
  const auto sentences = sentences_of(chain_a);
  // Twelve sentences, each numbered in order from 1.
  ASSERT_EQ(sentences.size(), 12u);
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    EXPECT_EQ(sentences[i], "This is sentence number " + std::to_string(i + 1) + ".");
  }
}

TEST(EngineRestart, AFreshEngineTakesOverThePortOfOneKilledAbruptly) {
  FakeChat chat;
  unsigned short port = 0;
  {
    EngineProcess first;
    port = first.port();
    WsClient ws(port);  // leave a connection open so the port has live sockets when killed
    ASSERT_EQ(ws.start_session(chat.base_url("reply")), "interview-session-ready");
  }  // SIGKILL, as the host stops it
  // The second engine is given the killed one's port through VELMORA_ENGINE_PORT and must report
  // that same port.
  EngineProcess second({{"VELMORA_ENGINE_PORT", std::to_string(port)}});
  EXPECT_EQ(second.port(), port);
  WsClient ws(port);
  EXPECT_EQ(ws.start_session(chat.base_url("reply")), "interview-session-ready");
}

TEST(EngineDirectory, RunServerLauncherStartsTheNativeEngineBesideIt) {
  FakeChat chat;
  // Start::launcher runs the engine through its launcher rather than directly; a ready handshake
  // shows the engine it started works.
  EngineProcess engine({}, EngineProcess::Start::launcher);
  WsClient ws(engine.port());
  EXPECT_EQ(ws.start_session(chat.base_url("reply")), "interview-session-ready");
}

}  // namespace
}  // namespace velmora::engine::testing
