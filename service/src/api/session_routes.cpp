// Calls on one interview session, opened by the session's own token: the room's calls and
// the scripted interviewer's chat endpoint, which the voice engine calls.
#include <nlohmann/json.hpp>

#include "api/routes.hpp"
#include "auth/jwt.hpp"
#include "auth/sessions.hpp"
#include "http/errors.hpp"
#include "http/json_body.hpp"
#include "interviewer/script.hpp"
#include "sessions/completion.hpp"
#include "sessions/files.hpp"
#include "sessions/session.hpp"
#include "util/crypto.hpp"
#include "util/ids.hpp"

namespace velmora::service::api {
namespace {

using nlohmann::json;
// Route prefix for one session. Its single capture is the session id that ctx.param(1) returns in
// every handler below.
constexpr const char* kSession = "/v1/sessions/([A-Za-z0-9_-]{1,64})";
// Model name reported in chat replies and in the model list.
constexpr const char* kModel = "velmora-interviewer";

// A text field that may be missing or null.
std::string text_of(const json& j, const char* key) {
  // A value that is present but not a string also gives an empty string.
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// Answer for calls on an ended session. The chat and model list calls use 410 with the same code
// instead.
http::ApiError session_ended() {
  return http::ApiError(400, "session_ended");
}

// The account named by X-Velmora-User, when it carries a valid access token.
std::optional<std::string> user_header(http::RequestContext& ctx) {
  // The header holds an access token, not a user id. It counts only when it verifies against this
  // installation's signing key at the current time and the login session it names is still live;
  // otherwise no user results.
  const std::string token = ctx.req.get_header_value("X-Velmora-User");
  if (token.empty()) return std::nullopt;
  const auto claims = jwt::verify(token, ctx.app.signing_key, ctx.app.now_seconds());
  if (!claims || !auth::session_is_live(ctx.db, claims->session_id)) return std::nullopt;
  return claims->user_id;
}

// Counts the files the candidate shared in this session and returns how many more the
// per-interview limit allows, never below zero.
int files_left(db::Connection& db, const std::string& session_id) {
  auto s = db.query(
      "SELECT COUNT(*) FROM attachments WHERE session_id = ? AND source = 'candidate'", session_id);
  s.step();
  return std::max(0, sessions::kMaxFilesPerInterview - static_cast<int>(s.integer(0)));
}

// Checked in this order: an ended session, then attachments turned off for the role, then no files
// left. Each case has its own error.
void require_files_allowed(const sessions::Session& s, db::Connection& db) {
  if (s.ended()) throw session_ended();
  if (!s.role.value("allowAttachments", false)) throw http::ApiError(403, "attachments_off");
  if (files_left(db, s.id) <= 0) {
    throw http::ApiError(409, "attachments_limit", {{"max", sessions::kMaxFilesPerInterview}});
  }
}

// Lists the extension steps the room may offer. A block is chosen by the first matching case: the
// role does not allow extensions, the session or interviewer is closed, or the extra-minute cap is
// reached. Each step gives its minutes and the new total. Example: a 15 minute session already
// extended by 10 offers a 10 minute step with totalMin 35, if the cap allows it.
json extension_options(const sessions::Session& s) {
  json steps = json::array();
  std::optional<std::string> block;
  if (!s.role.value("allowExtensions", false)) {
    block = "not_allowed";
  } else if (s.ended() || interviewer::is_closed(s.interviewer)) {
    block = "ended";
  } else if (s.extra_min >= sessions::kMaxExtraMin) {
    block = "max_reached";
  } else {
    for (int m : {10, 20, 30}) {
      // Steps rise, so once one overshoots the cap every later one would too.
      if (s.extra_min + m > sessions::kMaxExtraMin) break;
      steps.push_back({{"minutes", m}, {"totalMin", s.duration_min + s.extra_min + m}});
    }
  }
  return {{"steps", steps},
          {"block", block ? json(*block) : json(nullptr)},
          {"maxExtraMin", sessions::kMaxExtraMin},
          {"extraMin", s.extra_min}};
}

// Moves a CREATED session to LIVE once, stamping live_at in the database and in the caller's copy
// so later code sees the new state. Any other state is left as it is. Returns the time used either
// way.
std::string mark_live(http::RequestContext& ctx, sessions::Session& s) {
  const std::string now = ctx.app.now_iso();
  if (s.state == "CREATED") {
    ctx.db.run("UPDATE interview_sessions SET state = 'LIVE', live_at = ? WHERE id = ?", now, s.id);
    s.state = "LIVE";
    s.live_at = now;
  }
  return now;
}

// Splits a reply into small pieces for the event stream, each ending after a blank.
std::vector<std::string> stream_pieces(const std::string& text) {
  // Cuts after every fourth space and keeps the spaces, so the pieces join back into the reply.
  // Example: "one two three four five" gives "one two three four " and then "five".
  std::vector<std::string> out;
  std::string piece;
  int words = 0;
  for (char c : text) {
    piece += c;
    if (c == ' ' && ++words == 4) {
      out.push_back(piece);
      piece.clear();
      words = 0;
    }
  }
  if (!piece.empty()) out.push_back(piece);
  return out;
}

// Answers in the chat completions shape, either whole or as an event stream. The id joins the
// session id with twelve hex digits of the reply's hash, so a replayed reply gets the same id as
// the first answer.
void answer_chat(http::RequestContext& ctx, const std::string& id, const std::string& reply,
                 bool stream) {
  const std::string completion_id =
      "chatcmpl-" + id + "-" + crypto::sha256_hex(reply).substr(0, 12);
  if (!stream) {
    ctx.json(200,
             {{"id", completion_id},
              {"object", "chat.completion"},
              {"model", kModel},
              {"choices", json::array({{{"index", 0},
                                        {"message", {{"role", "assistant"}, {"content", reply}}},
                                        {"finish_reason", "stop"}}})}});
    return;
  }
  // The stream sends a role delta, one content delta per piece, an empty delta with finish_reason
  // stop, and then [DONE]. A failed write returns false at once, which ends the stream without the
  // later events.
  ctx.res.status = 200;
  ctx.res.set_header("Cache-Control", "no-store");
  // Runs after the request's transaction has committed, so it touches nothing but its copy.
  auto pieces = std::make_shared<std::vector<std::string>>(stream_pieces(reply));
  ctx.res.set_chunked_content_provider(
      "text/event-stream", [pieces, completion_id](std::size_t, httplib::DataSink& sink) {
        const auto event = [&](const json& delta, const json& finish) {
          const json chunk = {
              {"id", completion_id},
              {"object", "chat.completion.chunk"},
              {"model", kModel},
              {"choices",
               json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}})}};
          const std::string line =
              "data: " + chunk.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
          return sink.write(line.data(), line.size());
        };
        if (!event({{"role", "assistant"}}, nullptr)) return false;
        for (const auto& p : *pieces) {
          if (!event({{"content", p}}, nullptr)) return false;
        }
        if (!event(json::object(), "stop")) return false;
        const std::string done = "data: [DONE]\n\n";
        if (!sink.write(done.data(), done.size())) return false;
        sink.done();
        return true;
      });
}

// Serves the voice engine's chat call. It checks the messages and replays a repeated request.
// Otherwise it asks the scripted interviewer to reply to the last user message, adds the turns to
// the transcript, saves the conversation and answers.
void chat(http::RequestContext& ctx) {
  const std::string id = ctx.param(1);
  auto s = sessions::authorise(ctx, id);
  if (s.ended()) throw http::ApiError(410, "session_ended");
  const auto body_value = http::JsonObject::parse_body(ctx.req);
  const http::JsonObject body(body_value);
  const auto& messages = body.array("messages", 1000);
  const bool stream = body.optional_boolean("stream").value_or(false);
  std::optional<std::string> last_user;
  // Every message must be an object with a string role and string content. The last message with
  // role user is the one answered, and at least one must exist.
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const auto& m = messages[i];
    const std::string field = "messages[" + std::to_string(i) + "]";
    if (!m.is_object() || !m.contains("role") || !m["role"].is_string()) {
      throw http::invalid_field(field + ".role", "type");
    }
    if (!m.contains("content") || !m["content"].is_string()) {
      throw http::invalid_field(field + ".content", "type");
    }
    if (m["role"] == "user") last_user = m["content"].get<std::string>();
  }
  if (!last_user) throw http::invalid_field("messages", "value");

  // An engine that repeats a request (a retry) gets the same reply without moving on.
  const std::string key = crypto::sha256_hex(messages.dump());
  // The key hashes the whole message array, so only an identical request replays the stored reply;
  // any new message moves the interview on.
  if (s.interviewer.value("lastKey", "") == key) {
    answer_chat(ctx, id, s.interviewer.value("lastReply", ""), stream);
    return;
  }

  // Marks the session live before the clock is read for this turn's timestamps.
  mark_live(ctx, s);
  const auto now = ctx.app.now();
  const auto clock = sessions::clock_of(s, now);
  const double t = static_cast<double>(clock.elapsed_sec);
  const auto message = interviewer::parse_message(*last_user);

  std::vector<json> files;
  // A file id that is not an attachment of this session is dropped without an error.
  for (const auto& file_id : message.file_ids) {
    auto f = ctx.db.query("SELECT id, name FROM attachments WHERE id = ? AND session_id = ?",
                          file_id, s.id);
    if (f.step()) files.push_back({{"id", f.text(0)}, {"name", f.text(1)}});
  }
  interviewer::Context context{s.role,
                               text_of(s.company, "name"),
                               text_of(s.company, "about"),
                               text_of(s.persona, "name"),
                               text_of(s.company, "closingMessage"),
                               static_cast<int>(clock.remaining_sec),
                               {}};
  for (const auto& f : files) context.file_names.push_back(f["name"].get<std::string>());
  const auto reply = interviewer::respond(s.interviewer, context, message);

  // The transcript keeps what the candidate said and what the interviewer answered.
  if (message.kind != interviewer::Message::Kind::start) {
    const bool typed = message.kind == interviewer::Message::Kind::typed;
    for (std::size_t i = 0; i < files.size(); ++i) {
      json turn = {{"t", t},
                   {"speaker", "candidate"},
                   {"text", i + 1 == files.size() ? message.text : ""},
                   {"typed", true},
                   {"file", files[i]}};
      if (i + 1 == files.size() && reply.question >= 0) turn["q"] = reply.question;
      s.transcript.push_back(turn);
    }
    if (files.empty() && !message.text.empty()) {
      json turn = {{"t", t}, {"speaker", "candidate"}, {"text", message.text}, {"typed", typed}};
      if (reply.question >= 0) turn["q"] = reply.question;
      s.transcript.push_back(turn);
    }
  }
  // The reply and its request key are stored before saving, so a retry of this request replays
  // this reply instead of moving on.
  s.transcript.push_back({{"t", t}, {"speaker", "interviewer"}, {"text", reply.text}});
  s.interviewer["lastKey"] = key;
  s.interviewer["lastReply"] = reply.text;
  sessions::save_conversation(ctx.db, s);
  answer_chat(ctx, id, reply.text, stream);
}

// Stores one uploaded file for the session. The record is inserted first, and the attachment id
// doubles as its file id, which is the name store_file writes under and later reuses point to.
void upload(http::RequestContext& ctx) {
  auto s = sessions::authorise(ctx, ctx.param(1));
  require_files_allowed(s, ctx.db);
  if (!ctx.req.is_multipart_form_data() || !ctx.req.has_file("file")) {
    throw http::invalid_field("file", "required");
  }
  const auto file = ctx.req.get_file_value("file");
  const std::string name = sessions::display_name(file.filename);
  const std::string mime = sessions::check_file(name, file.content);
  const std::string attachment_id = ids::make("att");
  const auto at = sessions::clock_of(s, ctx.app.now()).elapsed_sec;
  ctx.db.run(
      "INSERT INTO attachments (id, file_id, session_id, candidate_id, user_id, source, name,"
      " mime, size, at_sec, created_at) VALUES (?, ?, ?, ?, ?, 'candidate', ?, ?, ?, ?, ?)",
      attachment_id, attachment_id, s.id, s.candidate_id, s.user_id, name, mime,
      static_cast<long long>(file.content.size()), at, ctx.app.now_iso());
  // Written after its record, so a record that fails never leaves a file behind; a file that
  // cannot be written fails the request and rolls the record back.
  sessions::store_file(ctx.app.settings.data_dir, attachment_id, file.content);
  ctx.json(
      200,
      {{"attachment",
        {{"id", attachment_id}, {"name", name}, {"mime", mime}, {"size", file.content.size()}}},
       {"left", files_left(ctx.db, s.id)}});
}

// Adds a file from the person's earlier interviews to this session. Both the session token and the
// X-Velmora-User header are needed. The new row keeps the old row's file_id, name, mime and size,
// so no file is written again.
void reuse(http::RequestContext& ctx) {
  auto s = sessions::authorise(ctx, ctx.param(1));
  const auto user = user_header(ctx);
  if (!user) throw http::unauthorized();
  require_files_allowed(s, ctx.db);
  const auto body_value = http::JsonObject::parse_body(ctx.req);
  const std::string document_id = http::JsonObject(body_value).text("documentId", {1, 64});
  // A person's documents are the files they shared in their own interviews and practice.
  auto d = ctx.db.query(
      "SELECT file_id, name, mime, size FROM attachments WHERE id = ? AND user_id = ?"
      " AND source = 'candidate'",
      document_id, *user);
  // A document that belongs to another person, or was not shared as a candidate, is reported as
  // not found.
  if (!d.step()) throw http::not_found();
  const std::string attachment_id = ids::make("att");
  const auto at = sessions::clock_of(s, ctx.app.now()).elapsed_sec;
  ctx.db.run(
      "INSERT INTO attachments (id, file_id, session_id, candidate_id, user_id, source, name,"
      " mime, size, at_sec, created_at) VALUES (?, ?, ?, ?, ?, 'candidate', ?, ?, ?, ?, ?)",
      attachment_id, d.text(0), s.id, s.candidate_id, *user, d.text(1), d.text(2), d.integer(3), at,
      ctx.app.now_iso());
  ctx.json(
      200,
      {{"attachment",
        {{"id", attachment_id}, {"name", d.text(1)}, {"mime", d.text(2)}, {"size", d.integer(3)}}},
       {"left", files_left(ctx.db, s.id)}});
}

}  // namespace

void register_session_routes(http::Router& r) {
  const std::string base = kSession;

  r.post(base + "/live", [](http::RequestContext& ctx) {
    auto s = sessions::authorise(ctx, ctx.param(1));
    if (s.ended()) throw session_ended();
    mark_live(ctx, s);
    ctx.json(200, sessions::state_record(s, ctx.app.now()));
  });

  r.get(
      base + "/state",
      [](http::RequestContext& ctx) {
        const auto s = sessions::authorise(ctx, ctx.param(1));
        ctx.json(200, sessions::state_record(s, ctx.app.now()));
      },
      http::Access::write);

  r.post(base + "/device", [](http::RequestContext& ctx) {
    auto s = sessions::authorise(ctx, ctx.param(1));
    if (s.ended()) throw session_ended();
    const auto body_value = http::JsonObject::parse_body(ctx.req);
    const http::JsonObject body(body_value);
    const bool camera = body.boolean("camera");
    const bool mic = body.boolean("mic");
    const bool paused = sessions::report_devices(ctx.db, s, camera, mic, ctx.app.now());
    ctx.json(200, {{"paused", paused}});
  });

  // Records that the candidate cut the interviewer off: only the newest interviewer turn is marked
  // interrupted. The transcript is saved even when no interviewer turn exists.
  r.post(base + "/cut", [](http::RequestContext& ctx) {
    auto s = sessions::authorise(ctx, ctx.param(1));
    if (s.ended()) throw session_ended();
    const auto body_value = http::JsonObject::parse_body(ctx.req);
    const auto heard = http::JsonObject(body_value).optional_text("heard", {0, 20000});
    for (auto it = s.transcript.rbegin(); it != s.transcript.rend(); ++it) {
      if ((*it).value("speaker", "") != "interviewer") continue;
      (*it)["interrupted"] = true;
      // The transcript keeps what the candidate actually heard.
      if (heard && !heard->empty()) (*it)["text"] = *heard;
      break;
    }
    sessions::save_conversation(ctx.db, s);
    ctx.no_content();
  });

  r.post(base + "/complete", [](http::RequestContext& ctx) {
    // Unlike the other calls here, this one does not refuse an ended session itself.
    auto s = sessions::authorise(ctx, ctx.param(1));
    const auto body_value = http::JsonObject::parse_body(ctx.req);
    const http::JsonObject body(body_value);
    const auto rating = body.optional_integer("rating", 1, 5);
    const auto feedback = body.optional_text("feedback", {0, 2000});
    sessions::finish(ctx.db, s, ctx.app.now());
    // A later call only adds the rating and feedback; neither is ever cleared.
    if (rating) ctx.db.run("UPDATE interview_sessions SET rating = ? WHERE id = ?", *rating, s.id);
    if (feedback && !feedback->empty()) {
      ctx.db.run("UPDATE interview_sessions SET feedback = ? WHERE id = ?", *feedback, s.id);
    }
    ctx.json(200, {{"state", s.state}});
  });

  r.post(base + "/attachments", upload);
  r.post(base + "/attachments/reuse", reuse);

  r.get(
      base + "/extension",
      [](http::RequestContext& ctx) {
        const auto s = sessions::authorise(ctx, ctx.param(1));
        ctx.json(200, extension_options(s));
      },
      http::Access::write);

  r.post(base + "/extension", [](http::RequestContext& ctx) {
    auto s = sessions::authorise(ctx, ctx.param(1));
    const auto body_value = http::JsonObject::parse_body(ctx.req);
    const auto minutes = http::JsonObject(body_value).optional_integer("minutes", 10, 30);
    if (!minutes) throw http::invalid_field("minutes", "required");
    // Together with the 10 to 30 range, this leaves only 10, 20 or 30 minutes.
    if (*minutes % 10 != 0) throw http::invalid_field("minutes", "value");
    const auto options = extension_options(s);
    if (!options["block"].is_null()) {
      throw http::ApiError(409, options["block"].get<std::string>(),
                           {{"maxExtraMin", sessions::kMaxExtraMin}});
    }
    // An empty block only means the cap is not reached yet. The chosen step may still overshoot
    // the cap when a smaller one would fit, and this check refuses it.
    if (s.extra_min + *minutes > sessions::kMaxExtraMin) {
      throw http::ApiError(409, "max_reached", {{"maxExtraMin", sessions::kMaxExtraMin}});
    }
    s.extra_min += static_cast<int>(*minutes);
    ctx.db.run("UPDATE interview_sessions SET extra_min = ? WHERE id = ?", s.extra_min, s.id);
    const auto clock = sessions::clock_of(s, ctx.app.now());
    ctx.json(200, {{"limitMin", clock.limit_min},
                   {"extraMin", s.extra_min},
                   {"remainingSec", clock.remaining_sec}});
  });

  r.post(base + "/video", [](http::RequestContext& ctx) {
    const auto s = sessions::authorise(ctx, ctx.param(1));
    if (s.ended()) throw session_ended();
    // No avatar service runs on this machine: an answer without a token makes the room
    // carry on by voice.
    ctx.json(200, {{"available", false}});
  });

  // Video start and stop are accepted once the session token checks, and nothing else happens.
  r.post(base + "/video/(started|stop)", [](http::RequestContext& ctx) {
    sessions::authorise(ctx, ctx.param(1));
    ctx.no_content();
  });

  // Lists the one model name that chat answers under; ended sessions get 410.
  r.get(base + "/llm/models", [](http::RequestContext& ctx) {
    const auto s = sessions::authorise(ctx, ctx.param(1));
    if (s.ended()) throw http::ApiError(410, "session_ended");
    ctx.json(200,
             {{"object", "list"}, {"data", json::array({{{"id", kModel}, {"object", "model"}}})}});
  });

  r.post(base + "/llm/chat/completions", chat);
}

}  // namespace velmora::service::api
