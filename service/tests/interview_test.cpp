// Joining by code, the interview session's calls, the scripted interviewer over its chat
// endpoint, scoring and practice runs, all over HTTP against the real server.
#include <regex>

#include "accounts/outbox.hpp"
#include "accounts/users.hpp"
#include "fixture.hpp"
#include "roles/roles.hpp"
#include "scoring/scorer.hpp"
#include "sessions/session.hpp"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

// Tests send these codes verbatim in URLs and join bodies; the lookup test below shows they are
// also found lower-cased and without the hyphen, and the personal passcode is echoed back in this
// canonical form.
constexpr const char* kOpen = "K7QM-4D2P";      // open audio interview, four questions
constexpr const char* kClosed = "FN7C-Q2RD";    // invitation only
constexpr const char* kPasscode = "PC4T-9WMX";  // candidate@example.com on the closed role
constexpr const char* kPlaces = "LG5A-7QRS";    // Lagos and Ogun only
constexpr const char* kExtras = "AW8D-3XTP";    // files, extra time, microphone required
constexpr const char* kPaused = "PZ6R-3MWB";    // paused by the workspace

// Long enough and with figures, a concrete example and a reason, so the scripted interviewer
// accepts it as a full answer and moves on rather than asking a follow-up; the practice test
// expects it to score above a one-line answer, and scoring quotes are drawn from candidate turns
// like it.
const char* const kLongAnswer =
    "At Green Basket I planned deliveries for a team of eight drivers across Lagos. "
    "I built a route sheet in Google Sheets and we reduced late deliveries from 20 to 5 "
    "percent in three months. For example, I moved the Lekki drops to the early shift because "
    "the traffic after seven doubled the time.";

// Each JSON session returned by start or join carries the sessionId and token that call, say,
// state and upload need; the account access token is used only for joining and lookups.
class Interview : public ServiceTest {
 protected:
  // Returns a header set holding only the bearer Authorization line; the content type is passed to
  // each Post as a separate argument.
  httplib::Headers json_headers(const std::string& bearer_token) {
    return {{"Authorization", "Bearer " + bearer_token}};
  }

  // Returns the raw result so refusal tests can read status and error code. Consent is forced to
  // true unless the caller sets it, so a test must pass it explicitly to send anything else.
  httplib::Result join(const std::string& code, const std::string& access, json body) {
    if (!body.contains("consent")) body["consent"] = true;
    return api().Post("/v1/public/interviews/" + code + "/sessions", bearer(access), body.dump(),
                      "application/json");
  }

  // For joins that must succeed: name and e-mail default to the signed-in candidate's details, and
  // a non-200 answer is recorded as a failure while the test carries on with whatever body_of
  // gives back.
  json start(const std::string& code, const std::string& access, json body = json::object()) {
    if (!body.contains("name")) body["name"] = "Ngozi Eze";
    if (!body.contains("email")) body["email"] = kCandidate;
    auto r = join(code, access, body);
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
    return body_of(r);
  }

  // Builds /v1/sessions/{sessionId}/{path} and authenticates with the session's own token. Any
  // method other than "GET" is sent as a POST with the JSON body, so another verb such as "PUT"
  // would silently become a POST.
  httplib::Result call(const json& session, const std::string& method, const std::string& path,
                       const json& body = json::object()) {
    const std::string url = "/v1/sessions/" + session["sessionId"].get<std::string>() + "/" + path;
    auto h = bearer(session["token"].get<std::string>());
    if (method == "GET") return api().Get(url, h);
    return api().Post(url, h, body.dump(), "application/json");
  }

  // One chat turn, the way the engine sends it: the whole conversation so far.
  std::string say(const json& session, std::vector<json>& conversation, const std::string& text,
                  bool stream = false) {
    // The server receives the whole conversation on every turn, so the user turn is appended
    // before sending and the assistant reply after; a test that wants to resend the same request
    // must pop both entries.
    conversation.push_back({{"role", "user"}, {"content", text}});
    // The model name matches the single id that llm/models lists for a session.
    json body = {{"model", "velmora-interviewer"}, {"stream", stream}, {"messages", conversation}};
    auto r = call(session, "POST", "llm/chat/completions", body);
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
    // On failure an empty reply is returned so the callers' find checks fail instead of crashing;
    // the conversation then keeps the user turn with no assistant turn after it.
    if (!r || r->status != 200) return {};
    std::string reply;
    if (stream) {
      EXPECT_NE(r->get_header_value("Content-Type").find("text/event-stream"), std::string::npos);
      EXPECT_NE(r->body.find("data: [DONE]"), std::string::npos);
      // Only data lines whose payload starts with a brace match, so the closing "data: [DONE]"
      // line is never parsed as JSON; the reply is the concatenation of every chunk's delta
      // content.
      std::regex line("data: (\\{[^\\n]*\\})");
      for (std::sregex_iterator it(r->body.begin(), r->body.end(), line), end; it != end; ++it) {
        const json chunk = json::parse((*it)[1].str());
        EXPECT_EQ(chunk["object"], "chat.completion.chunk");
        // Chunks whose delta has no content key add an empty string instead of throwing.
        reply += chunk["choices"][0]["delta"].value("content", "");
      }
    } else {
      const json b = body_of(r);
      EXPECT_EQ(b["object"], "chat.completion");
      reply = b["choices"][0]["message"]["content"].get<std::string>();
    }
    // Appending the reply keeps the local conversation identical to what the engine would send on
    // its next turn.
    conversation.push_back({{"role", "assistant"}, {"content", reply}});
    return reply;
  }

  json state(const json& session) { return body_of(call(session, "GET", "state")); }

  // Reads the session row straight from the database, not over HTTP; the dereference assumes the
  // id was found.
  sessions::Session stored(const json& session) {
    auto lease = context().db.acquire();
    return *sessions::load(*lease, session["sessionId"].get<std::string>());
  }

  // Runs one statement with a single bound parameter; tests use it to pause roles or rewrite their
  // record directly.
  void sql(const std::string& statement, const std::string& value) {
    auto lease = context().db.acquire();
    lease->run(statement, value);
  }

  // Looks only at the 50 entries that outbox::latest returns and gives back the body of the first
  // one addressed to the recipient, or an empty string if none is.
  std::string latest_mail_body(const std::string& to) {
    auto lease = context().db.acquire();
    for (const auto& m : outbox::latest(*lease, 50)) {
      if (m.to == to) return m.body;
    }
    return {};
  }

  // Sends a single multipart field named "file" with a generic octet-stream type, so the server
  // has to judge the type from the file name and the bytes, as the upload tests expect.
  httplib::Result upload(const json& session, const std::string& name, const std::string& content) {
    httplib::MultipartFormDataItems items = {{"file", content, name, "application/octet-stream"}};
    return api().Post("/v1/sessions/" + session["sessionId"].get<std::string>() + "/attachments",
                      bearer(session["token"].get<std::string>()), items);
  }
};

// A lookup succeeds on lower-case input and without the hyphen; a truncated code and an unknown
// one both give 404. The lower-cased personal passcode comes back as personal, with its invite and
// the canonical code.
TEST_F(Interview, CodesAreLookedUpWhateverTheirCaseAndHyphen) {
  // Pausing kPlaces here makes it report "paused" like kPaused, even though it is a
  // location-restricted role.
  sql("UPDATE roles SET status = 'PAUSED' WHERE code = ?", kPlaces);
  const struct {
    std::string code;
    int status;
    bool available;
    const char* reason;
    bool personal;
  } cases[] = {
      {"k7qm4d2p", 200, true, nullptr, false},     {"K7QM-4D2P", 200, true, nullptr, false},
      {kClosed, 200, false, "invite_only", false}, {"pc4t9wmx", 200, true, nullptr, true},
      {kPlaces, 200, false, "paused", false},      {kPaused, 200, false, "paused", false},
      {"ZZZZ-ZZZZ", 404, false, nullptr, false},   {"K7QM", 404, false, nullptr, false},
  };
  for (const auto& c : cases) {
    auto r = api().Get("/v1/public/interviews/" + c.code);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, c.status) << c.code << " " << r->body;
    // Not-found answers carry only the not_found error code, so the body checks below are skipped
    // for them.
    if (c.status != 200) {
      EXPECT_EQ(error_code(r), "not_found");
      continue;
    }
    const auto b = body_of(r);
    EXPECT_EQ(b["available"], c.available) << c.code;
    EXPECT_EQ(b["personal"], c.personal) << c.code;
    // The reason is checked only for the unavailable rows; rows that are available set it to
    // nullptr.
    if (c.reason != nullptr) {
      EXPECT_EQ(b["reason"], c.reason) << c.code;
    }
    EXPECT_EQ(b["company"]["name"], "Harbour & Pine Ltd");
    for (const char* f :
         {"title", "kind", "format", "durationMin", "requireMic", "locationRequired"}) {
      EXPECT_TRUE(b["role"].contains(f)) << c.code << " lacks role." << f;
    }
    // Even when the lookup used "pc4t9wmx", the response names the hyphenated upper-case passcode
    // and the invited address.
    if (c.personal) {
      EXPECT_EQ(b["code"], kPasscode);
      EXPECT_EQ(b["invite"]["email"], kCandidate);
      EXPECT_EQ(b["role"]["title"], "Finance Analyst");
    }
  }
}

class LimitedLookups : public Interview {
  // Lowering the per-minute limit lets four quick anonymous lookups run past the allowance within
  // one test.
  void configure(Settings& s) override { s.rate_limit_per_minute = 8; }  // two lookups a minute
};

// Anonymous lookups over the limit get 403 with turnstile_required, and the test requires at least
// two of the four to be refused without pinning the exact cut-off. A lookup with a bearer token in
// the same minute still gets 200.
TEST_F(LimitedLookups, AnonymousLookupsNeedAHumanCheckSignedInOnesDoNot) {
  int refused = 0;
  for (int i = 0; i < 4; ++i) {
    auto r = api().Get(std::string("/v1/public/interviews/") + kOpen);
    if (r->status == 403) {
      EXPECT_EQ(error_code(r), "turnstile_required");
      ++refused;
    }
  }
  EXPECT_GE(refused, 2);
  const auto access = access_for(kCandidate);
  auto r = api().Get(std::string("/v1/public/interviews/") + kOpen, bearer(access));
  EXPECT_EQ(r->status, 200);
}

// The location endpoint needs no account: it takes lat, lon and accuracy and returns the resolved
// place label and whether that place is among the role's allowed places. A point with no place
// gives a null place and is never allowed.
TEST_F(Interview, LocationIsCheckedAgainstTheRolesPlaces) {
  const struct {
    double lat, lon;
    const char* label;  // nullptr: no place
    bool allowed;
  } cases[] = {
      {6.52, 3.38, "Lagos, Nigeria", true},                       // Yaba
      {6.70, 3.24, "Ogun, Nigeria", true},                        // Ota
      {9.07, 7.48, "Federal Capital Territory, Nigeria", false},  // Abuja
      {51.50, -0.12, "United Kingdom", false},
      {0.0, -30.0, nullptr, false},  // mid-Atlantic
  };
  for (const auto& c : cases) {
    auto r = api().Post(std::string("/v1/public/interviews/") + kPlaces + "/location",
                        json({{"lat", c.lat}, {"lon", c.lon}, {"accuracy", 50}}).dump(),
                        "application/json");
    ASSERT_EQ(r->status, 200) << r->body;
    const auto b = body_of(r);
    if (c.label == nullptr) {
      EXPECT_TRUE(b["place"].is_null());
    } else {
      EXPECT_EQ(b["place"]["label"], c.label);
    }
    EXPECT_EQ(b["allowed"], c.allowed) << c.lat << "," << c.lon;
  }
}

// Each block checks one refusal of the join call. The test runs them in order on the same account
// and then on a newly created one.
TEST_F(Interview, EveryRefusalOfTheSessionsCall) {
  const auto access = access_for(kCandidate);

  // 401 without an account.
  auto r = api().Post(std::string("/v1/public/interviews/") + kOpen + "/sessions",
                      R"({"name":"Ngozi Eze","email":"candidate@example.com","consent":true})",
                      "application/json");
  // Without a bearer token the join is refused before the body or the location is looked at.
  EXPECT_EQ(r->status, 401);

  // Places: none given, none found, and one outside the rule (with the place named).
  const struct {
    json location;
    int status;
    const char* code;
  } places[] = {
      {nullptr, 400, "location_required"},
      {{{"lat", 0.0}, {"lon", -30.0}, {"accuracy", 20}}, 400, "location_unknown"},
      {{{"lat", 9.07}, {"lon", 7.48}, {"accuracy", 20}}, 403, "region"},
  };
  // After the loop r holds the last case, the region refusal, which is the only one checked for
  // the named place below.
  for (const auto& p : places) {
    json body = {{"name", "Ngozi Eze"}, {"email", kCandidate}};
    if (!p.location.is_null()) body["location"] = p.location;
    r = join(kPlaces, access, body);
    EXPECT_EQ(r->status, p.status) << r->body;
    EXPECT_EQ(error_code(r), p.code);
  }
  EXPECT_EQ(body_of(r)["error"]["details"]["place"], "Federal Capital Territory, Nigeria");

  // Interviews that cannot be joined now: 409 with the state page's kind.
  sql("UPDATE roles SET status = 'PAUSED' WHERE code = ?", "VZ3N-8HKT");
  sql("UPDATE roles SET record_json = json_set(record_json, '$.closesAt',"
      " '2020-01-01T00:00:00Z') WHERE code = ?",
      "AW8D-3XTP");
  const struct {
    const char* code;
    const char* kind;
  } closed[] = {{kClosed, "invite_only"}, {"VZ3N-8HKT", "paused"}, {"AW8D-3XTP", "expired"}};
  // All three refusals share status 409; only the error code tells apart invite-only, paused and
  // expired.
  for (const auto& c : closed) {
    r = join(c.code, access, {{"name", "Ngozi Eze"}, {"email", kCandidate}});
    EXPECT_EQ(r->status, 409) << c.code;
    EXPECT_EQ(error_code(r), c.kind) << c.code;
  }

  // An address that is not confirmed gets a code by e-mail; a wrong code is refused, the
  // right one (with a space in the middle) starts the interview.
  const std::string other = "new.person@example.com";
  {
    auto lease = context().db.acquire();
    accounts::create_user(*lease, {"New Person", other, "CANDIDATE", std::string("NG"), false},
                          context().now_iso());
  }
  const auto new_access = access_for(other);
  const json details = {{"name", "New Person"}, {"email", other}};
  r = join(kOpen, new_access, details);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(error_code(r), "verify_email");
  std::smatch m;
  const std::string mail = latest_mail_body(other);
  // The word boundaries keep the six digits from being taken out of a longer run of digits
  // elsewhere in the mail.
  ASSERT_TRUE(std::regex_search(mail, m, std::regex("\\b(\\d{6})\\b")));
  const std::string code = m[1].str();
  json wrong = details;
  // The wrong code is picked so that it can never equal the real one: if the mailed code happens
  // to be 000000, 111111 is sent instead.
  wrong["emailCode"] = code == "000000" ? "111111" : "000000";
  r = join(kOpen, new_access, wrong);
  EXPECT_EQ(error_code(r), "wrong_email_code");
  json right = details;
  // For a mailed code of 123456 this sends "123 456", so the server has to drop the space before
  // comparing.
  right["emailCode"] = code.substr(0, 3) + " " + code.substr(3);
  r = join(kOpen, new_access, right);
  ASSERT_EQ(r->status, 200) << r->body;
  const auto session = body_of(r);

  // The same candidate again while the first device is live: in progress.
  ASSERT_EQ(call(session, "POST", "live")->status, 200);
  r = join(kOpen, new_access, details);
  EXPECT_EQ(r->status, 409);
  EXPECT_EQ(error_code(r), "in_progress");

  // Once the interview is complete, it cannot be taken again.
  std::vector<json> conversation;
  // One real answer before completing makes this a completed interview that cannot be taken again;
  // completing with no answer gives ABANDONED and allows a fresh start, as LeavingBeforeAnyAnswer
  // shows.
  say(session, conversation, "[[VELMORA:START]]");
  say(session, conversation, kLongAnswer);
  ASSERT_EQ(call(session, "POST", "complete")->status, 200);
  r = join(kOpen, new_access, details);
  EXPECT_EQ(r->status, 409);
  EXPECT_EQ(error_code(r), "completed");
  // The lookup for this signed-in account also reports completed, so the public page can say so
  // before any join is tried.
  auto lookup = api().Get(std::string("/v1/public/interviews/") + kOpen, bearer(new_access));
  EXPECT_EQ(body_of(lookup)["reason"], "completed");
}

// The passcode identifies the invited candidate, so an empty body joins and the candidate's name
// comes from the invitation. This role has no extra-time option, so the response has no extension
// key at all.
TEST_F(Interview, APersonalPasscodeJoinsAsTheInvitedCandidate) {
  const auto access = access_for(kCandidate);
  auto r = join(kPasscode, access, json::object());  // no name or e-mail needed
  ASSERT_EQ(r->status, 200) << r->body;
  const auto s = body_of(r);
  EXPECT_EQ(s["role"]["title"], "Finance Analyst");
  EXPECT_EQ(s["candidate"]["name"], "Ngozi Eze");
  // The engine's base URL is built from the service's API port and the session id; say posts its
  // chat completions under this same path.
  EXPECT_EQ(s["llm"]["baseUrl"], "http://localhost:" + std::to_string(service_->api_port()) +
                                     "/v1/sessions/" + s["sessionId"].get<std::string>() + "/llm");
  EXPECT_EQ(s["persona"]["id"], "amara");
  EXPECT_EQ(s["persona"]["voice"], "alba");
  // No must-ask questions: about five from the rubric.
  EXPECT_EQ(s["totalQuestions"], 5);
  EXPECT_FALSE(s.contains("extension"));
}

// The invitation is added straight through the roles layer, and its token opens a closed role for
// lookup. The lookup is not personal, and an unknown token still gives invite_only.
TEST_F(Interview, AnInvitationLinksTokenOpensAClosedInterview) {
  std::string token;
  {
    auto lease = context().db.acquire();
    const auto role = roles::find_role_by_code(*lease, kClosed);
    token = roles::add_invited_candidate(*lease, *role, "Sam Okoro", "sam@example.com",
                                         std::nullopt, "", context().now_iso())
                .invite_token;
  }
  const auto access = access_for(kCandidate);
  auto r = api().Get(std::string("/v1/public/interviews/") + kClosed + "?t=" + token);
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(body_of(r)["available"], true);
  EXPECT_EQ(body_of(r)["personal"], false);
  EXPECT_EQ(body_of(r)["invite"]["email"], "sam@example.com");
  EXPECT_EQ(body_of(api().Get(std::string("/v1/public/interviews/") + kClosed +
                              "?t=vlc_wrong"))["reason"],
            "invite_only");
  // The invitation moves to the signed-in account, whose own address needs no code.
  r = join(kClosed, access, {{"name", "Sam Okoro"}, {"email", kCandidate}, {"inviteToken", token}});
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(body_of(r)["candidate"]["name"], "Sam Okoro");
}

// Audio and video roles get different personas and voices, and only the video role requires a
// camera.
TEST_F(Interview, SessionsCarryWhatTheRoomReads) {
  const auto access = access_for(kCandidate);
  const struct {
    const char* code;
    const char* format;
    const char* persona;
    const char* voice;
    bool camera;
  } cases[] = {
      {kOpen, "AUDIO", "amara", "alba", false},
      {"VZ3N-8HKT", "VIDEO", "amina", "cosette", true},
  };
  for (const auto& c : cases) {
    const auto s = start(c.code, access);
    EXPECT_EQ(s["format"], c.format) << c.code;
    EXPECT_EQ(s["persona"]["id"], c.persona) << c.code;
    EXPECT_EQ(s["persona"]["voice"], c.voice) << c.code;
    EXPECT_EQ(s["role"]["requireCamera"], c.camera) << c.code;
    EXPECT_EQ(s["company"]["name"], "Harbour & Pine Ltd");
    // Session tokens start with "vlt_", which tells them apart from account access tokens; the
    // token test below shows an access token is refused on session calls.
    EXPECT_EQ(s["token"].get<std::string>().rfind("vlt_", 0), 0u);
    // Going back from the device check and continuing again picks the same session up.
    const auto again = start(c.code, access);
    EXPECT_EQ(again["sessionId"], s["sessionId"]) << c.code;
  }
}

// Walks one kExtras session from going live to scoring, checking the question count, the clock,
// follow-ups, files, device pauses and extra time on the way, then checks the stored score and its
// side effects.
TEST_F(Interview, AFullInterviewEndsInADeterministicScoreWithRealQuotes) {
  const auto access = access_for(kCandidate);
  const auto s = start(kExtras, access);
  EXPECT_EQ(s["totalQuestions"], 3);
  EXPECT_EQ(s["extension"]["allowed"], true);
  EXPECT_EQ(s["role"]["requireMic"], true);

  auto models = call(s, "GET", "llm/models");
  ASSERT_EQ(models->status, 200);
  EXPECT_EQ(body_of(models)["data"][0]["id"], "velmora-interviewer");

  ASSERT_EQ(call(s, "POST", "live")->status, 200);
  auto st = state(s);
  EXPECT_EQ(st["state"], "LIVE");
  // The 600 seconds are the role's ten minutes, still whole because no time has passed since the
  // session went live.
  EXPECT_EQ(st["remainingSec"], 600);
  EXPECT_EQ(st["questionIndex"], 0);

  std::vector<json> convo;
  // The start marker makes the interviewer greet the candidate and ask the first question at once,
  // which is why the question index is already 1 afterwards.
  std::string reply = say(s, convo, "[[VELMORA:START]]", /*stream=*/true);
  EXPECT_EQ(reply.rfind("Hi, I'm Amara. Thanks for making time today. This is a 10-minute "
                        "selection interview for Harbour & Pine Agritech Scholarship 2026 at "
                        "Harbour & Pine Ltd. You can ask me to repeat anything.",
                        0),
            0u)
      << reply;
  EXPECT_NE(reply.find("most proud of?"), std::string::npos);
  EXPECT_EQ(state(s)["questionIndex"], 1);

  // A repeat of the same request (an engine retry) gets the same reply and moves nothing.
  convo.pop_back();
  convo.pop_back();
  EXPECT_EQ(say(s, convo, "[[VELMORA:START]]"), reply);

  // Moving time on by 60 seconds gives a non-zero elapsed time for the pause and extra-time checks
  // further down.
  advance(std::chrono::seconds(60));
  reply = say(s, convo, "Could you repeat that?");
  EXPECT_NE(reply.find("The question was: What have you achieved"), std::string::npos) << reply;
  EXPECT_NE(reply.find("evidence of strong results"), std::string::npos) << reply;

  // A thin answer gets one follow-up; the next answer moves on whatever its length.
  reply = say(s, convo, "I won a prize at school.");
  EXPECT_NE(reply.find("specific example"), std::string::npos) << reply;
  EXPECT_EQ(state(s)["questionIndex"], 1);
  reply = say(s, convo, "[[TYPED]]I came first in the state science fair.");
  EXPECT_NE(reply.find("Next question. How would you use the scholarship"), std::string::npos)
      << reply;
  EXPECT_EQ(state(s)["questionIndex"], 2);

  // The candidate's own question is answered from the role's description.
  reply = say(s, convo, "What does the scholarship pay for?");
  EXPECT_NE(reply.find("The scholarship pays tuition and a monthly stipend"), std::string::npos)
      << reply;
  EXPECT_NE(reply.find("back to the question. How would you use"), std::string::npos) << reply;

  // Files: five at most, checked before they are stored.
  auto bad = upload(s, "cv.pdf", "not really a pdf");
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(error_code(bad), "file_type");
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) {
    // The "../../" prefix is dropped from the stored name, and "left" goes 4, 3, 2, 1, 0 across
    // the five uploads.
    auto r = upload(s, "../../cv-" + std::to_string(i) + ".pdf", "%PDF-1.4 tiny");
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(body_of(r)["left"], 4 - i);
    EXPECT_EQ(body_of(r)["attachment"]["name"], "cv-" + std::to_string(i) + ".pdf");
    ids.push_back(body_of(r)["attachment"]["id"]);
  }
  auto sixth = upload(s, "cv.pdf", "%PDF-1.4 tiny");
  EXPECT_EQ(sixth->status, 409);
  EXPECT_EQ(error_code(sixth), "attachments_limit");
  // The [[FILE:id]] markers refer to uploaded attachments by id, and the reply names them by their
  // stored file names.
  reply = say(s, convo, "[[TYPED]][[FILE:" + ids[0] + "]][[FILE:" + ids[1] + "]] my CVs");
  EXPECT_NE(reply.find("Thanks, I've got cv-0.pdf and cv-1.pdf."), std::string::npos) << reply;

  // A required microphone going off pauses the clock until it is back.
  st = state(s);
  EXPECT_EQ(st["paused"], false);
  // elapsed is taken before the required mic is turned off; the 45 seconds that pass while paused
  // must not add to it, and resuming leaves it unchanged because no time passes after the resume.
  const auto elapsed = st["elapsedSec"].get<int>();
  ASSERT_EQ(body_of(call(s, "POST", "device", {{"camera", false}, {"mic", false}}))["paused"],
            true);
  advance(std::chrono::seconds(45));
  st = state(s);
  EXPECT_EQ(st["paused"], true);
  EXPECT_EQ(st["elapsedSec"], elapsed);
  ASSERT_EQ(body_of(call(s, "POST", "device", {{"camera", false}, {"mic", true}}))["paused"],
            false);
  EXPECT_EQ(state(s)["elapsedSec"], elapsed);

  // Extra time: steps of 10, 20 and 30 up to 30 minutes in all.
  auto options = body_of(call(s, "GET", "extension"));
  EXPECT_TRUE(options["block"].is_null());
  EXPECT_EQ(options["steps"].size(), 3u);
  // Adding 20 minutes to the ten-minute role gives a limit of 30 minutes, so remainingSec = 1800 -
  // elapsed. Afterwards one step is still offered, but another 20 minutes is refused with
  // max_reached.
  auto added = call(s, "POST", "extension", {{"minutes", 20}});
  ASSERT_EQ(added->status, 200) << added->body;
  EXPECT_EQ(body_of(added)["limitMin"], 30);
  EXPECT_EQ(body_of(added)["remainingSec"], 30 * 60 - elapsed);
  EXPECT_EQ(body_of(call(s, "GET", "extension"))["steps"].size(), 1u);
  auto too_much = call(s, "POST", "extension", {{"minutes", 20}});
  EXPECT_EQ(too_much->status, 409);
  EXPECT_EQ(error_code(too_much), "max_reached");

  // The long answer completes the second question, so the interviewer moves to the third and last
  // one.
  reply = say(s, convo, kLongAnswer);
  EXPECT_NE(reply.find("One last question. Tell me about a time you led"), std::string::npos)
      << reply;
  reply = say(s, convo,
              "I led a study group of twelve students in my second year. We met every Saturday "
              "and as a result nine of us passed organic chemistry with a B or better, because "
              "we shared notes and practised past papers together.");
  EXPECT_NE(reply.find("That's all my questions."), std::string::npos) << reply;
  EXPECT_NE(reply.find("selection panel at Harbour & Pine Ltd"), std::string::npos) << reply;
  // After the last answer the session is closing and extra time is blocked with the reason
  // "ended".
  EXPECT_EQ(state(s)["closing"], true);
  EXPECT_EQ(body_of(call(s, "GET", "extension"))["block"], "ended");

  // The interviewer is cut off; the transcript keeps what was heard.
  ASSERT_EQ(call(s, "POST", "cut", {{"heard", "Thank you."}})->status, 204);

  // Complete, twice: the second call only adds the rating.
  auto done = call(s, "POST", "complete", {{"feedback", "Clear questions"}});
  ASSERT_EQ(done->status, 200);
  EXPECT_EQ(body_of(done)["state"], "SCORED");
  done = call(s, "POST", "complete", {{"rating", 4}});
  EXPECT_EQ(body_of(done)["state"], "SCORED");
  EXPECT_EQ(state(s)["state"], "SCORED");

  const auto saved = stored(s);
  EXPECT_EQ(saved.rating, 4);
  EXPECT_EQ(saved.feedback, "Clear questions");
  ASSERT_TRUE(saved.scoring.has_value());
  const json& scoring = *saved.scoring;
  // Recomputing the score from the stored role and transcript must give the same JSON exactly, so
  // scoring cannot depend on the clock or on chance.
  EXPECT_EQ(scoring, scoring::score(saved.role, saved.transcript));  // deterministic
  EXPECT_FALSE(scoring["insufficient"]);
  const double overall = scoring["overall"];
  EXPECT_GT(overall, 2.0);
  EXPECT_LE(overall, 10.0);
  // Multiplying by ten and rounding proves the overall score has at most one decimal place.
  EXPECT_DOUBLE_EQ(overall * 10, std::round(overall * 10));
  double weighted = 0;
  // Each competency scores between 1 and 5 and has one to three evidence items. Each quote must
  // appear inside a candidate turn with the same t, so quotes cannot be made up.
  for (const auto& c : scoring["competencies"]) {
    weighted += c["score"].get<double>() * c["weight"].get<double>();
    EXPECT_GE(c["score"], 1);
    EXPECT_LE(c["score"], 5);
    ASSERT_GE(c["evidence"].size(), 1u) << c["name"];
    EXPECT_LE(c["evidence"].size(), 3u);
    for (const auto& e : c["evidence"]) {
      bool found = false;
      for (const auto& turn : saved.transcript) {
        if (turn["speaker"] == "candidate" && turn["t"] == e["t"] &&
            turn["text"].get<std::string>().find(e["quote"].get<std::string>()) !=
                std::string::npos) {
          found = true;
        }
      }
      EXPECT_TRUE(found) << e.dump();
    }
  }
  // The overall score is the weighted competency sum scaled to ten. For example, scores 4 and 3
  // with weights 60 and 40 give 360, and 360 / 100 × 2 = 7.2, rounded to one decimal.
  EXPECT_DOUBLE_EQ(overall, std::round(weighted / 100.0 * 2 * 10) / 10);
  // If more than one interviewer turn is marked interrupted, the last one decides the result.
  bool interrupted = false;
  for (const auto& turn : saved.transcript) {
    if (turn["speaker"] == "interviewer" && turn.value("interrupted", false)) {
      interrupted = turn["text"] == "Thank you.";
    }
  }
  EXPECT_TRUE(interrupted);
  // The single device gap is the mic's 45 seconds, the time that passed while the session was
  // paused.
  EXPECT_EQ(saved.devices["gaps"].size(), 1u);
  EXPECT_EQ(saved.devices["gaps"][0]["device"], "mic");
  EXPECT_EQ(saved.devices["gaps"][0]["sec"], 45);

  // The candidate now waits for a decision, and the workspace heard about it.
  {
    auto lease = context().db.acquire();
    auto c = lease->query("SELECT stage, interview_status, result FROM candidates WHERE id = ?",
                          *saved.candidate_id);
    ASSERT_TRUE(c.step());
    // The stage stays NEW while the interview status becomes COMPLETED, and the result is PASS
    // when the overall score is at least 6.0, otherwise FAIL.
    EXPECT_EQ(c.text(0), "NEW");
    EXPECT_EQ(c.text(1), "COMPLETED");
    EXPECT_EQ(c.text(2), overall >= 6.0 ? "PASS" : "FAIL");
    auto a = lease->query("SELECT message FROM activity WHERE type = 'interview.completed'");
    ASSERT_TRUE(a.step());
    EXPECT_NE(a.text(0).find("Ngozi Eze completed"), std::string::npos);
  }

  // The role's workspace owner sees one completed interview awaiting review.
  EXPECT_EQ(get_json("/v1/me", access_for(kOwner))["workspace"]["usage"]["awaitingReview"], 1);

  // An ended session takes no more turns and no more files.
  convo.push_back({{"role", "user"}, {"content", "Hello?"}});
  // Once scored, chat and model listing answer 410 with session_ended, while an upload is refused
  // with 400.
  auto gone = call(s, "POST", "llm/chat/completions", {{"messages", convo}});
  EXPECT_EQ(gone->status, 410);
  EXPECT_EQ(error_code(gone), "session_ended");
  EXPECT_EQ(call(s, "GET", "llm/models")->status, 410);
  EXPECT_EQ(upload(s, "late.pdf", "%PDF-1.4")->status, 400);
}

// After one answer the engine reconnects with only the start marker. The interviewer greets the
// candidate again and repeats the current question instead of starting over.
TEST_F(Interview, AReconnectResumesWhereTheInterviewStopped) {
  const auto access = access_for(kCandidate);
  const auto s = start(kOpen, access);
  ASSERT_EQ(call(s, "POST", "live")->status, 200);
  std::vector<json> convo;
  say(s, convo, "[[VELMORA:START]]");
  const std::string next = say(s, convo, kLongAnswer);
  EXPECT_NE(next.find("A driver calls in sick"), std::string::npos) << next;

  // The engine reconnects with a fresh conversation: only the start marker.
  std::vector<json> fresh;
  const std::string resumed = say(s, fresh, "[[VELMORA:START]]");
  EXPECT_EQ(resumed.rfind("Welcome back.", 0), 0u) << resumed;
  EXPECT_NE(resumed.find("A driver calls in sick"), std::string::npos) << resumed;

  // Rejoining after the first device has gone quiet takes the same session over, even
  // though the interview stopped taking new candidates meanwhile.
  advance(std::chrono::seconds(90));
  sql("UPDATE roles SET status = 'PAUSED' WHERE code = ?", kOpen);
  auto again = join(kOpen, access, {{"name", "Ngozi Eze"}, {"email", kCandidate}});
  ASSERT_EQ(again->status, 200) << again->body;
  const auto taken = body_of(again);
  EXPECT_EQ(taken["sessionId"], s["sessionId"]);
  EXPECT_NE(taken["token"], s["token"]);
  EXPECT_EQ(call(s, "GET", "state")->status, 401);  // the old token no longer opens it
  // Index 2 shows the takeover kept the progress made before the reconnect.
  EXPECT_EQ(state(taken)["questionIndex"], 2);
}

// Completing with no answer given marks the session ABANDONED and ends it for the device. A new
// start then makes a separate session in the CREATED state instead of being refused as completed.
TEST_F(Interview, LeavingBeforeAnyAnswerLetsTheCandidateComeBack) {
  const auto access = access_for(kCandidate);
  const auto first = start(kOpen, access);
  ASSERT_EQ(call(first, "POST", "live")->status, 200);
  std::vector<json> convo;
  say(first, convo, "[[VELMORA:START]]");
  EXPECT_EQ(body_of(call(first, "POST", "complete"))["state"], "ABANDONED");
  EXPECT_EQ(call(first, "POST", "live")->status, 400);  // the room shows "ended elsewhere"
  const auto second = start(kOpen, access);
  EXPECT_NE(second["sessionId"], first["sessionId"]);
  EXPECT_EQ(state(second)["state"], "CREATED");
}

// Every session route checks that the token belongs to the session in the URL. A token from
// another session, an unknown vlt_ token and an account access token all get 401.
TEST_F(Interview, TokensOpenOnlyTheirOwnSession) {
  const auto a = start(kOpen, access_for(kCandidate));
  const auto b = start(kExtras, access_for(kCandidate));
  json crossed = b;
  crossed["token"] = a["token"];
  for (const char* path : {"state", "extension", "llm/models"}) {
    EXPECT_EQ(call(crossed, "GET", path)->status, 401) << path;
  }
  EXPECT_EQ(call(crossed, "POST", "live")->status, 401);
  EXPECT_EQ(call(crossed, "POST", "llm/chat/completions",
                 {{"messages", json::array({{{"role", "user"}, {"content", "hi"}}})}})
                ->status,
            401);
  json unknown = a;
  unknown["token"] = "vlt_not-a-real-token";
  EXPECT_EQ(call(unknown, "GET", "state")->status, 401);
  // A signed-in account's access token is not a session token.
  unknown["token"] = access_for(kCandidate);
  EXPECT_EQ(call(unknown, "GET", "state")->status, 401);
}

TEST_F(Interview, PracticeRunsAreScoredPrivatelyAndCompared) {
  const auto access = access_for(kCandidate);
  // Each run creates a practice session from the built-in template, gives the same answer twice
  // after the greeting, completes it and returns the session id.
  auto run_once = [&](const std::string& answer) {
    auto r = api().Post("/v1/me/practice", bearer(access),
                        json({{"templateKey", "builtin:customer-service-representative"},
                              {"seniority", "ENTRY"},
                              {"durationMin", 10},
                              {"persona", "claire"},
                              {"client", "desktop"}})
                            .dump(),
                        "application/json");
    EXPECT_EQ(r->status, 200) << r->body;
    const auto s = body_of(r);
    EXPECT_EQ(s["company"]["name"], "Velmora practice");
    EXPECT_EQ(s["persona"]["name"], "Claire");
    EXPECT_EQ(s["documents"], json::array({"CV"}));
    call(s, "POST", "live");
    std::vector<json> convo;
    say(s, convo, "[[VELMORA:START]]");
    say(s, convo, answer);
    say(s, convo, answer);
    EXPECT_EQ(body_of(call(s, "POST", "complete"))["state"], "SCORED");
    return s["sessionId"].get<std::string>();
  };
  const std::string first = run_once("I said sorry and gave a refund.");
  advance(std::chrono::seconds(5));
  const std::string second = run_once(kLongAnswer);

  // The later run's report has the earlier run's overall score as previousOverall, and the first
  // run has none. The longer answers must score higher than the one-line apology.
  auto report = get_json("/v1/me/practice/" + second + "?opened=1", access);
  EXPECT_EQ(report["state"], "SCORED");
  EXPECT_EQ(report["answered"], 2);
  EXPECT_EQ(report["title"], "Customer Service Representative");
  const auto earlier = get_json("/v1/me/practice/" + first, access);
  EXPECT_EQ(report["insights"]["previousOverall"], earlier["insights"]["scoring"]["overall"]);
  EXPECT_GT(report["insights"]["scoring"]["overall"].get<double>(),
            earlier["insights"]["scoring"]["overall"].get<double>());
  EXPECT_TRUE(earlier["insights"]["previousOverall"].is_null());
  EXPECT_FALSE(report["transcript"].empty());

  // Starting a finished run again opens a new one from the same set-up.
  auto restart =
      api().Post("/v1/me/practice/" + first + "/start", bearer(access), "{}", "application/json");
  ASSERT_EQ(restart->status, 200);
  EXPECT_NE(body_of(restart)["sessionId"], first);
  EXPECT_EQ(body_of(restart)["role"]["title"], "Customer Service Representative");

  // Nobody else can read or start it, and no workspace sees a candidate for it.
  const auto other = access_for(kOwner);
  EXPECT_EQ(api().Get("/v1/me/practice/" + second, bearer(other))->status, 404);
  EXPECT_EQ(
      api()
          .Post("/v1/me/practice/" + second + "/start", bearer(other), "{}", "application/json")
          ->status,
      404);
  auto lease = context().db.acquire();
  // Practice runs must leave no candidate row with source 'link' in any workspace.
  auto c = lease->query("SELECT COUNT(*) FROM candidates WHERE source = 'link'");
  c.step();
  EXPECT_EQ(c.integer(0), 0);
}

// A workspace member can practise that workspace's role and gets a session flagged as practice. A
// candidate outside the workspace gets 404, and no token gives 401.
TEST_F(Interview, OnlyTheRolesWorkspacePractisesIt) {
  std::string role_id;
  {
    auto lease = context().db.acquire();
    auto r = lease->query("SELECT id FROM roles WHERE code = ?", kOpen);
    ASSERT_TRUE(r.step());
    role_id = r.text(0);
  }
  const json body = {{"roleId", role_id}, {"client", "linux"}, {"appVersion", "1.0.1"}};
  auto r = api().Post("/v1/practice/sessions", bearer(access_for(kMember)), body.dump(),
                      "application/json");
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(body_of(r)["role"]["title"], "Operations Coordinator");
  EXPECT_EQ(body_of(r)["company"]["name"], "Harbour & Pine Ltd");
  EXPECT_EQ(body_of(r)["practice"], true);
  r = api().Post("/v1/practice/sessions", bearer(access_for(kCandidate)), body.dump(),
                 "application/json");
  EXPECT_EQ(r->status, 404);
  r = api().Post("/v1/practice/sessions", body.dump(), "application/json");
  EXPECT_EQ(r->status, 401);
}

// A file uploaded in one session can be attached to another of the same account's sessions. The
// reuse call needs both the session bearer and an X-Velmora-User access token naming the owner.
TEST_F(Interview, DocumentsSharedBeforeCanBeSharedAgainByTheirOwner) {
  const auto access = access_for(kCandidate);
  const auto first = start(kExtras, access);
  auto r = upload(first, "notes.txt", "My study plan.");
  ASSERT_EQ(r->status, 200) << r->body;
  const std::string document = body_of(r)["attachment"]["id"];

  const auto second =
      body_of(api().Post("/v1/me/practice", bearer(access),
                         R"({"title":"Agronomist","durationMin":10})", "application/json"));
  const std::string url =
      "/v1/sessions/" + second["sessionId"].get<std::string>() + "/attachments/reuse";
  const std::string body = json({{"documentId", document}}).dump();
  auto h = bearer(second["token"].get<std::string>());
  // Without the user header the reuse is refused, and with another account's token the document is
  // reported as not found.
  EXPECT_EQ(api().Post(url, h, body, "application/json")->status, 401);  // no account named
  h.emplace("X-Velmora-User", access_for(kOwner));
  EXPECT_EQ(api().Post(url, h, body, "application/json")->status, 404);  // not theirs
  // httplib::Headers is a multimap, so the headers are rebuilt instead of calling emplace again,
  // which would leave two X-Velmora-User entries.
  h = bearer(second["token"].get<std::string>());
  h.emplace("X-Velmora-User", access);
  r = api().Post(url, h, body, "application/json");
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(body_of(r)["attachment"]["name"], "notes.txt");
  // The reused document counts against the five-file limit just like a fresh upload.
  EXPECT_EQ(body_of(r)["left"], 4);

  // Files are refused where the role takes none, and video has no avatar here.
  const auto audio_only = start(kOpen, access);
  EXPECT_EQ(error_code(upload(audio_only, "cv.pdf", "%PDF-1.4")), "attachments_off");
  auto video = call(audio_only, "POST", "video");
  ASSERT_EQ(video->status, 200);
  EXPECT_FALSE(body_of(video).contains("token"));
  EXPECT_EQ(call(audio_only, "POST", "video/started")->status, 204);
  EXPECT_EQ(call(audio_only, "POST", "video/dance")->status, 404);
}

// Each upload must have leading bytes matching the type its name claims and must not exceed 10
// MiB. A file exactly 10 × 1024 × 1024 bytes long ("%PDF-" plus the padding) is accepted, and one
// with five bytes more gets 413.
TEST_F(Interview, FilesAreTypeCheckedAndBoundedBeforeStorage) {
  const auto s = start(kExtras, access_for(kCandidate));
  const struct {
    const char* name;
    std::string content;
    int status;
  } cases[] = {
      {"photo.png", std::string("\x89PNG\r\n\x1a\n", 8) + "data", 200},
      {"photo.jpg",
       "\xFF\xD8\xFF\xE0"
       "data",
       200},
      {"photo.png", "GIF89a", 400},     // the name says PNG, the bytes do not
      {"script.sh", "#!/bin/sh", 400},  // not a shareable type
      {"binary.txt", std::string("a\0b", 3), 400},
      {"big.pdf", "%PDF-" + std::string(10 * 1024 * 1024, 'x'), 413},
      {"exact.pdf", "%PDF-" + std::string(10 * 1024 * 1024 - 5, 'x'), 200},
  };
  for (const auto& c : cases) {
    auto r = upload(s, c.name, c.content);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, c.status) << c.name << " " << r->body;
  }
  // Counting the files on disk shows that refused uploads are never written: only the PNG, the
  // JPEG and the exact-size PDF are there. This assumes the files directory had nothing in it when
  // the test started.
  std::size_t stored = 0;
  for (const auto& e : std::filesystem::directory_iterator(data_dir() / "data" / "files")) {
    (void)e;
    ++stored;
  }
  EXPECT_EQ(stored, 3u);  // only the accepted ones
}

}  // namespace
}  // namespace velmora::service::testing
