/*
 * Turns a page's JSON messages into interview turns and streams the interviewer's replies back as
 * spoken sentences. on_text runs on the connection's strand. It binds a chat endpoint after a
 * check_models call on the io pool, and it queues candidate turns. start_next_turn runs one turn
 * at a time on the io pool: speech is first recognised on the cpu pool, then the chat reply is
 * streamed and cut into sentences, each synthesised in order on a per-turn strand. finish_turn
 * records what was said and returns to the session strand to report and start the next turn, while
 * the generation_ and handshake_ counters let interruptions, new sessions and closes discard
 * results still in flight.
 */
#include "session/session.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <cmath>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "llm/base_url.hpp"
#include "session/conversation.hpp"
#include "session/messages.hpp"
#include "text/sentence_splitter.hpp"
#include "velmora/common/base64.hpp"
#include "velmora/common/log.hpp"
#include "velmora/common/wav.hpp"
#include "voices/voices.hpp"

namespace velmora::engine {

namespace asio = boost::asio;
using json = nlohmann::json;

namespace {

constexpr std::string_view kTag = "session";

// Example: "abc123" passes. "abc 123" fails at the space (0x20), and a token longer than
// kMaxTokenBytes fails before any byte is checked.
bool valid_token(const std::string& token) {
  if (token.empty() || token.size() > kMaxTokenBytes) return false;
  // Visible ASCII only: anything else could break or extend the Authorization header.
  for (unsigned char c : token) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

// A string field: the value, "" when absent or null, nullopt when it has another type.
std::optional<std::string> optional_string(const json& m, const char* field) {
  const auto it = m.find(field);
  // Examples: {"voice":null} and {} give "", {"voice":"x"} gives "x", and {"voice":3} gives
  // nullopt, which callers report as a type error.
  if (it == m.end() || it->is_null()) return std::string{};
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Rebuilds the reply as it was spoken: ["Hello.", "Tell me about yourself."] gives "Hello. Tell me
// about yourself.".
std::string join_sentences(const std::vector<std::string>& sentences) {
  std::string out;
  for (const auto& s : sentences) {
    if (!out.empty()) out += ' ';
    out += s;
  }
  return out;
}

// What the candidate heard of a reply, as the page reports it. The page collects the sentences
// of its current chain; an interruption sent before the page saw this reply's chain start
// carries the previous reply's sentences, and then nothing of this reply was heard.
std::string heard_of_reply(const std::string& heard, const std::vector<std::string>& spoken) {
  // Example: with spoken ["Tell me.", "Why?"], a heard text of "Tell me. Wh" is kept. A heard text
  // of "Good morning." from the previous reply does not start with "Tell me.", so it gives "" and
  // counts as nothing heard.
  if (heard.empty() || spoken.empty() || !heard.starts_with(spoken.front())) return {};
  return heard;
}

}  // namespace

// The interview session a connection is bound to: its chat endpoint, voice and conversation.
struct Session::Binding {
  // Shared by the session and every turn it queued, so a turn in flight keeps its client and
  // conversation after end_session drops the session's reference.
  Binding(ChatClient c, std::string v) : client(std::move(c)), voice(std::move(v)) {}
  const ChatClient client;
  const std::string voice;
  std::mutex mutex;  // guards the conversation and the turns' reply bookkeeping
  // Touched both from the session strand (interruptions) and from turn threads (run_turn,
  // finish_turn), hence the mutex.
  Conversation conversation;
};

// One candidate turn and the interviewer's reply to it.
struct Session::Turn {
  enum class Kind { text, speech };
  Kind kind = Kind::text;
  std::string text;
  // The recorded answer of a speech turn; it is freed once recognised.
  std::vector<float> samples;
  // The session generation at enqueue; emits and the report in finish_turn are dropped once it no
  // longer matches generation_.
  std::uint64_t generation = 0;
  std::shared_ptr<Binding> binding;
  // Cancelled by an interruption or by session teardown; the chat request and each pending
  // synthesis check it.
  CancelSource cancel;

  // Written only on the turn's synth strand, and read elsewhere only once `finalized` is seen.
  std::vector<std::string> spoken;
  // Set once any sentence, as a clip or a caption, was sent, so a failed turn still tells the page
  // that synthesis completed.
  bool clip_sent = false;

  // Guarded by binding->mutex.
  bool finalized = false;
  std::optional<std::string> heard;  // set by an interruption
  // Index of the reply's assistant message; it is nullopt when the reply was empty.
  std::optional<std::size_t> reply_index;
};

// Passed through finish as an int; kCancelled sends nothing further to the page.
enum TurnOutcome : int { kOk, kCancelled, kGone, kFailed };

Session::Session(EngineServices& services, asio::any_io_executor strand, Send send,
                 std::string label)
    : services_(services),
      strand_(std::move(strand)),
      send_(std::move(send)),
      label_(std::move(label)) {}

Session::~Session() = default;

// Called from io and cpu threads, so the message is posted to the session strand, where closed_
// and generation_ are read. A message made for an older generation, after an interrupt, a new
// session or a close, is dropped there.
void Session::emit(std::uint64_t generation, std::string message) {
  asio::post(strand_,
             [self = shared_from_this(), generation, message = std::move(message)]() mutable {
               if (!self->closed_ && generation == self->generation_)
                 self->send_(std::move(message));
             });
}

void Session::on_text(std::string_view text) {
  if (closed_) return;
  // Parsing without exceptions yields a discarded value for bad JSON, and that value fails the
  // object check.
  const json m = json::parse(text, nullptr, false);
  if (!m.is_object()) {
    log::debug(kTag, label_ + ": ignored a message that is not a JSON object");
    return;
  }
  const auto type_it = m.find("type");
  if (type_it == m.end() || !type_it->is_string()) {
    log::debug(kTag, label_ + ": ignored a message without a type");
    return;
  }
  const auto& type = type_it->get_ref<const std::string&>();
  try {
    if (type == "heartbeat") {
      // Keep-alive only.
    } else if (type == "interview-session-start") {
      start_session(m);
    } else if (type == "text-input") {
      handle_text_input(m);
    } else if (type == "mic-audio-data") {
      handle_audio_chunk(m);
    } else if (type == "mic-audio-end") {
      handle_audio_end();
    } else if (type == "interrupt-signal") {
      handle_interrupt(m);
    } else if (type == "frontend-playback-complete") {
      log::debug(kTag, label_ + ": the page finished playing the reply");
    } else if (type == "interview-session-end") {
      end_session("the page ended the interview");
    } else if (type == "voice-file-create") {
      handle_voice_file(m);
    } else {
      log::debug(kTag, label_ + ": ignored unknown message type " + json(type).dump());
    }
  } catch (const std::exception& e) {
    // Nothing a page sends may take the connection down.
    log::error(kTag, label_ + ": " + type + " failed: " + e.what());
    send_(msg::error("The voice engine could not handle that message."));
  }
}

// Runs only once; later calls return at once. shrink_to_fit releases the memory of a partly
// received answer, not only its contents.
void Session::on_closed() {
  if (closed_) return;
  closed_ = true;
  cancel_current_work();
  binding_.reset();
  answer_.clear();
  answer_.shrink_to_fit();
}

void Session::cancel_current_work() {
  // Bumping generation_ drops queued emits and turn reports, and bumping handshake_ drops a
  // pending endpoint check. running_ is cancelled but stays set until its finish_turn clears it,
  // so no second turn starts before it ends.
  ++generation_;
  ++handshake_;
  if (handshake_cancel_) handshake_cancel_->cancel();
  handshake_cancel_.reset();
  if (running_) running_->cancel.cancel();
  queue_.clear();
}

void Session::end_session(std::string_view why) {
  if (binding_) log::info(kTag, label_ + ": interview session unbound (" + std::string(why) + ")");
  cancel_current_work();
  binding_.reset();
  answer_.clear();
  // The refusal flag is cleared too, so the first recording of the new session starts afresh.
  answer_rejected_ = false;
}

void Session::start_session(const json& m) {
  auto fail = [&](std::string_view message) {
    log::warn(kTag, label_ + ": interview session refused: " + std::string(message));
    send_(msg::with_message("interview-session-error", message));
  };
  // A new start replaces whatever this connection was doing (a reconnecting page starts over).
  end_session("a new session starts");

  const auto base_text = optional_string(m, "base_url");
  const auto token = optional_string(m, "token");
  const auto voice = optional_string(m, "voice");
  const auto voice_file = optional_string(m, "voice_file_url");
  // Fields are checked in order and only the first problem is reported; an absent or null voice or
  // voice_file_url counts as empty.
  if (!base_text || base_text->empty()) return fail("base_url must be an http or https address.");
  auto base = parse_base_url(*base_text);
  if (!base) return fail("base_url must be an http or https address.");
  if (!token || !valid_token(*token))
    return fail("token must be a non-empty string of visible characters.");
  if (!voice) return fail("voice must be a string.");
  if (!voice_file) return fail("voice_file_url must be a string.");

  // An empty voice means the default, and an unknown one falls back to the default with a log line
  // rather than refusing the session.
  std::string voice_id = voice->empty() ? std::string(kDefaultVoice) : *voice;
  if (!find_voice(voice_id)) {
    log::info(kTag, label_ + ": voice " + json(voice_id).dump() +
                        " is not built in; speaking with " + std::string(kDefaultVoice));
    voice_id = kDefaultVoice;
  }
  if (!voice_file->empty()) {
    log::info(
        kTag,
        label_ +
            ": a custom voice file was given; this engine cannot clone voices and speaks with " +
            voice_id);
  }

  const Config& cfg = services_.config;
  // The client is built now but bound only if check_models succeeds.
  ChatClient client(*base, *token,
                    {cfg.chat_connect_timeout, cfg.chat_read_timeout, cfg.chat_total_timeout});
  auto cancel = std::make_shared<CancelSource>();
  handshake_cancel_ = cancel;
  // Ties the result to this start: a later start, an end or a close bumps handshake_, and the
  // stale result is then ignored when it arrives.
  const auto handshake = ++handshake_;
  log::info(kTag, label_ + ": checking the chat endpoint " + base->url("/models"));
  // The check blocks, so it runs on the io pool. The client moves into the task and back to the
  // strand, where only strand code touches binding_.
  asio::post(services_.io, [self = shared_from_this(), client = std::move(client), voice_id, cancel,
                            handshake]() mutable {
    const auto outcome =
        client.check_models(self->services_.config.handshake_timeout, cancel.get());
    asio::post(self->strand_, [self, client = std::move(client), voice_id = std::move(voice_id),
                               outcome, handshake]() mutable {
      if (self->closed_ || handshake != self->handshake_) return;
      // The check is over, so cancel_current_work has nothing left to abort.
      self->handshake_cancel_.reset();
      if (outcome.status != ChatStatus::ok) {
        log::warn(kTag, self->label_ + ": chat endpoint check failed: " + outcome.detail);
        // The page gets the readable sentence; the detail goes only to the log.
        self->send_(msg::with_message("interview-session-error", describe(outcome.status)));
        return;
      }
      self->binding_ = std::make_shared<Binding>(std::move(client), voice_id);
      log::info(kTag, self->label_ + ": interview session bound, voice " + voice_id);
      self->send_(msg::simple("interview-session-ready"));
    });
  });
}

// Checks run in the order type, length, emptiness, then binding, so an oversized message is
// refused even when no session is bound.
void Session::handle_text_input(const json& m) {
  const auto text = optional_string(m, "text");
  if (!text) return send_(msg::error("text-input needs its text as a string."));
  if (text->size() > kMaxTextBytes) return send_(msg::error("That message is too long."));
  if (text->empty()) return send_(msg::error("text-input needs some text."));
  if (!binding_) return send_(msg::error("No interview session is bound to this connection."));
  auto turn = std::make_shared<Turn>();
  turn->kind = Turn::Kind::text;
  turn->text = *text;
  enqueue(std::move(turn));
}

// Refuses the answer being recorded: its samples are released, and answer_rejected_ makes
// handle_audio_chunk skip the rest of its chunks until mic-audio-end clears the flag.
void Session::reject_answer(std::string_view message) {
  answer_.clear();
  answer_.shrink_to_fit();
  answer_rejected_ = true;
  send_(msg::error(message));
}

void Session::handle_audio_chunk(const json& m) {
  if (answer_rejected_) return;  // already refused; wait for mic-audio-end
  const auto it = m.find("audio");
  if (it == m.end() || !it->is_array())
    return reject_answer("mic-audio-data needs audio as a list of numbers.");
  if (it->size() > kMaxChunkSamples)
    return reject_answer("An audio chunk may hold at most 4096 samples.");
  // Checked before any sample is converted, so answer_ never grows past kMaxAnswerSamples.
  if (answer_.size() + it->size() > kMaxAnswerSamples) {
    return reject_answer(
        "That answer is too long to recognise; answers may last up to three minutes.");
  }
  const auto before = answer_.size();
  for (const auto& v : *it) {
    // One bad element anywhere refuses the whole answer, not only this chunk.
    if (!v.is_number()) {
      answer_.resize(before);
      return reject_answer("mic-audio-data needs audio as a list of numbers.");
    }
    const double d = v.get<double>();
    // NaN and infinities fail isfinite, and values such as 1.5 or -1.01 are out of range, while -1
    // and 1 themselves are allowed.
    if (!std::isfinite(d) || d < -1.0 || d > 1.0) {
      answer_.resize(before);
      return reject_answer("Audio samples must lie between -1 and 1.");
    }
    answer_.push_back(static_cast<float>(d));
  }
}

void Session::handle_audio_end() {
  if (answer_rejected_) {
    // The page was told when the answer was refused; start afresh with the next one.
    answer_rejected_ = false;
    answer_.clear();
    return;
  }
  // An answer that ends while no session is bound is discarded rather than kept for a later
  // session.
  if (!binding_) {
    answer_.clear();
    return send_(msg::error("No interview session is bound to this connection."));
  }
  auto turn = std::make_shared<Turn>();
  turn->kind = Turn::Kind::speech;
  turn->samples = std::move(answer_);
  // A moved-from vector is valid but unspecified, so it is reset explicitly before the next answer
  // starts.
  answer_ = {};
  enqueue(std::move(turn));
}

void Session::handle_interrupt(const json& m) {
  // An absent, null or non-string text counts as nothing heard.
  auto heard = optional_string(m, "text").value_or(std::string{});
  if (heard.size() > kMaxTextBytes) heard.resize(kMaxTextBytes);
  // Everything produced so far for the page stops here: later clips carry an old generation.
  ++generation_;
  // Queued turns are dropped too, so answers given before the interruption get no reply.
  queue_.clear();
  // With no turn running, the interruption applies to the last turn, whose reply may already be in
  // the conversation.
  const auto target = running_ ? running_ : last_turn_;
  if (target && target->binding) {
    std::lock_guard lock(target->binding->mutex);
    // Before finish_turn has run, heard is stored for it to use; after that, the stored reply is
    // revised here.
    if (!target->finalized) {
      target->heard = heard;
    } else if (target->reply_index) {
      target->binding->conversation.revise_reply(*target->reply_index,
                                                 heard_of_reply(heard, target->spoken));
      // Reset so that a later interruption cannot revise the same reply again.
      target->reply_index.reset();
    }
  }
  // Stops the chat stream and any sentences not yet synthesised; the turn still ends through
  // finish_turn.
  if (running_) running_->cancel.cancel();
  log::info(kTag, label_ + ": reply interrupted");
}

// Always answers voice-file-error; the checks only choose the log line.
void Session::handle_voice_file(const json& m) {
  static constexpr std::string_view kNoCloning =
      "Voice cloning is not available in this voice engine, so no voice file can be made.";
  const auto audio = optional_string(m, "audio");
  if (!audio || audio->empty()) {
    log::info(kTag, label_ + ": voice-file-create without a recording");
  } else if (audio->size() > kMaxVoiceFileBase64) {
    log::info(kTag, label_ + ": voice-file-create with an oversized recording");
  } else if (!base64::decode(*audio)) {
    log::info(kTag, label_ + ": voice-file-create with a recording that is not base64");
  } else {
    log::info(kTag, label_ + ": voice-file-create refused: this engine cannot clone voices");
  }
  send_(msg::with_message("voice-file-error", kNoCloning));
}

void Session::enqueue(std::shared_ptr<Turn> turn) {
  // The limit counts waiting turns, not the one running.
  if (queue_.size() >= kMaxWaitingTurns) {
    return send_(
        msg::error("Too many answers are waiting for a reply; wait for the interviewer first."));
  }
  // Stamping the turn with the current generation and binding means an interrupt or a new session
  // later makes its output stale.
  turn->generation = generation_;
  turn->binding = binding_;
  queue_.push_back(std::move(turn));
  start_next_turn();
}

void Session::start_next_turn() {
  // Only one turn runs at a time; finish_turn clears running_ and calls this again.
  if (running_ || queue_.empty() || closed_) return;
  running_ = queue_.front();
  queue_.pop_front();
  // Kept after the turn ends so that an interruption arriving late can still revise its reply.
  last_turn_ = running_;
  // run_turn blocks on recognition and on the chat stream, so it runs on the io pool rather than
  // on the session strand.
  asio::post(services_.io, [self = shared_from_this(), turn = running_] { self->run_turn(turn); });
}

void Session::run_turn(const std::shared_ptr<Turn>& turn) {
  const auto gen = turn->generation;
  auto& binding = *turn->binding;
  // A strand per turn keeps that turn's sentences in order while synthesis for other turns uses
  // the cpu pool at the same time.
  auto synth_strand = asio::make_strand(services_.cpu);
  // After the clips already queued for synthesis, so an error never overtakes them.
  auto finish = [&](int outcome, std::string error = {}) {
    asio::post(synth_strand, [self = shared_from_this(), turn, outcome, error = std::move(error)] {
      self->finish_turn(turn, outcome, error);
    });
  };

  std::string user_text = turn->text;
  if (turn->kind == Turn::Kind::speech) {
    if (services_.recognizer == nullptr) {
      return finish(kFailed,
                    "Speech recognition is not available in this voice engine; please type your "
                    "answer.");
    }
    // The io thread hands recognition to the cpu pool and waits for it. Capturing task and turn by
    // reference holds only because this frame does not return before result.get().
    std::packaged_task<std::string()> task(
        [this, &turn] { return services_.recognizer->recognize(turn->samples); });
    auto result = task.get_future();
    asio::post(services_.cpu, [&task] { task(); });
    try {
      user_text = result.get();
      // Endpoint recognisers pad with spaces; an answer of only spaces is an empty one.
      const auto first = user_text.find_first_not_of(" \t\r\n");
      // Example: "  hello there \n" becomes "hello there", and "   " becomes "".
      user_text = first == std::string::npos
                      ? std::string{}
                      : user_text.substr(first, user_text.find_last_not_of(" \t\r\n") - first + 1);
    } catch (const std::exception& e) {
      log::error(kTag, label_ + ": recognition failed: " + e.what());
      return finish(kFailed,
                    "The answer could not be recognised. Please say it again, or type it.");
    }
    log::info(kTag, label_ + ": recognised " + std::to_string(turn->samples.size() / 16) +
                        " ms of speech as " + std::to_string(user_text.size()) + " characters");
    turn->samples = {};
    emit(gen, msg::transcription(user_text));
    if (user_text.empty()) {
      // Nothing heard: no reply, but the page needs a chain end to hand the turn back.
      emit(gen, msg::control(msg::kChainStart));
      emit(gen, msg::control(msg::kChainEnd));
      // kCancelled keeps finish_turn from sending a second chain end, and the empty answer never
      // enters the conversation.
      return finish(kCancelled);
    }
  }
  // An interruption during recognition ends the turn before any chain starts or the conversation
  // changes.
  if (turn->cancel.cancelled()) return finish(kCancelled);

  emit(gen, msg::control(msg::kChainStart));
  std::vector<ChatMessage> history;
  {
    // The user turn is added and the whole history copied under the lock, so the blocking chat
    // request runs without holding it.
    std::lock_guard lock(binding.mutex);
    binding.conversation.add_user(user_text);
    history = binding.conversation.messages();
  }

  auto speak = [&](std::string sentence) {
    asio::post(synth_strand, [self = shared_from_this(), turn, sentence = std::move(sentence)] {
      // Sentences queued before an interruption are skipped instead of synthesised.
      if (turn->cancel.cancelled()) return;
      std::string message;
      try {
        const auto speech = self->services_.synthesizer.synthesize(sentence, turn->binding->voice);
        message = msg::audio(base64::encode(wav::encode_pcm16(speech.samples, speech.sample_rate)),
                             sentence);
      } catch (const std::exception& e) {
        // The page still shows the sentence; a missing clip must not stall the reply.
        log::error(kTag, self->label_ + ": synthesis failed: " + e.what());
        message = msg::caption_only(sentence);
      }
      // spoken lists, in order, the sentences sent to the page, and heard_of_reply compares the
      // heard text against its first entry.
      turn->spoken.push_back(sentence);
      turn->clip_sent = true;
      self->emit(turn->generation, std::move(message));
    });
  };

  // The splitter turns arbitrary text pieces into whole sentences; on_text runs on this thread
  // during complete, which blocks until the stream ends.
  SentenceSplitter splitter;
  const auto outcome = binding.client.complete(
      history,
      [&](std::string_view piece) {
        for (auto& s : splitter.feed(piece)) speak(std::move(s));
      },
      turn->cancel);

  switch (outcome.status) {
    case ChatStatus::ok:
      // Text after the last sentence end is spoken only when the stream ended normally.
      if (auto rest = splitter.finish()) speak(std::move(*rest));
      return finish(kOk);
    case ChatStatus::cancelled:
      return finish(kCancelled);
    case ChatStatus::session_gone:
      log::info(kTag, label_ + ": the interview session has ended on the service");
      return finish(kGone);
    // Every other status ends the turn with a readable error, and the sentences already queued
    // still go out first because finish posts to the synth strand.
    default:
      log::warn(kTag, label_ + ": chat request failed: " + outcome.detail);
      return finish(kFailed, describe(outcome.status));
  }
}

// Runs on the turn's synth strand after its last clip. It records the reply under the lock, then
// reports on the session strand.
void Session::finish_turn(const std::shared_ptr<Turn>& turn, int outcome,
                          const std::string& error) {
  {
    std::lock_guard lock(turn->binding->mutex);
    turn->finalized = true;
    // After an interruption only what was heard is the interviewer's turn.
    auto said =
        turn->heard ? heard_of_reply(*turn->heard, turn->spoken) : join_sentences(turn->spoken);
    // An empty said (nothing heard or nothing spoken) adds no message and leaves reply_index
    // empty.
    turn->reply_index = turn->binding->conversation.add_assistant(std::move(said));
  }
  asio::post(strand_, [self = shared_from_this(), turn, outcome, error] {
    // A stale or closed session skips the report but still runs the bookkeeping below, so the
    // queue keeps moving.
    if (!self->closed_ && turn->generation == self->generation_) {
      if (!error.empty()) self->send_(msg::error(error));
      // A gone session ends the binding, and no chain end follows.
      if (outcome == kGone) {
        self->send_(msg::simple("interview-session-gone"));
        self->end_session("the interview session has ended on the service");
      } else if (outcome == kOk || outcome == kFailed) {
        // backend-synth-complete is sent when the reply finished or at least one sentence went
        // out; a failure before any sentence sends only the error and the chain end.
        if (outcome == kOk || turn->clip_sent) self->send_(msg::simple("backend-synth-complete"));
        self->send_(msg::control(msg::kChainEnd));
      }
    }
    // Clearing running_ lets start_next_turn pick up the next queued turn.
    if (self->running_ == turn) self->running_.reset();
    self->start_next_turn();
  });
}

}  // namespace velmora::engine
