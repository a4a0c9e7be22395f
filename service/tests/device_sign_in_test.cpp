// Device sign-in end to end: the app's API calls and a person's browser on the local site.
#include <regex>

#include "fixture.hpp"

namespace velmora::service::testing {
namespace {

// Helpers for starting a request, polling it and walking a browser up to the approval form.
class DeviceSignIn : public ServiceTest {
 protected:
  // A non-200 answer is recorded as a failure, but the body is still returned for the test to
  // inspect.
  nlohmann::json start(const std::string& body) {
    auto r = api().Post("/v1/auth/device/start", body, "application/json");
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no response");
    return body_of(r);
  }
  nlohmann::json poll(const nlohmann::json& request) {
    auto r = api().Get("/v1/auth/device/poll?state=" + request["state"].get<std::string>());
    EXPECT_TRUE(r && r->status == 200);
    return body_of(r);
  }
  // Browser steps up to the approval form for `request`, signed in as `email`.
  void reach_approval(Browser& b, const nlohmann::json& request, const std::string& email) {
    // Loads the code page first so the browser has a cookie and form token for its post.
    b.get("/device");
    auto code = b.post("/device", {{"code", request["userCode"].get<std::string>()}});
    ASSERT_EQ(code->status, 303);
    EXPECT_EQ(code->get_header_value("Location"), "/device/confirm");
    // The next field brings the browser back to the confirm page after sign-in.
    auto signin = b.post("/signin", {{"email", email}, {"next", "/device/confirm"}});
    ASSERT_EQ(signin->status, 303);
    auto confirm = b.get("/device/confirm");
    ASSERT_EQ(confirm->status, 200);
    EXPECT_NE(confirm->body.find("Approve"), std::string::npos);
  }
};

TEST_F(DeviceSignIn, NewAccountRoundTripSignsTheAppIn) {
  const auto req = start(
      R"({"client":"linux","appVersion":"1.0.1","device":"PC","mode":"signup","as":"candidate"})");
  // Two groups of four characters from the listed letter and digit set, joined by a hyphen.
  EXPECT_TRUE(std::regex_match(req["userCode"].get<std::string>(),
                               std::regex("[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}")));
  // The authorize URL carries the mode and account kind from the start body.
  EXPECT_EQ(req["authorizeUrl"], context().site_url + "/device?mode=signup&as=candidate");
  EXPECT_EQ(poll(req)["status"], "PENDING");

  Browser b(site_port());
  b.get("/device");
  // People type codes in lower case and without the hyphen.
  std::string typed = req["userCode"].get<std::string>();
  // Index 4 is the hyphen, so "ABCD-EFGH" becomes "ABCDEFGH". It is then lower-cased and padded
  // with spaces, and must still be accepted.
  typed.erase(4, 1);
  for (auto& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_EQ(b.post("/device", {{"code", " " + typed + " "}})->status, 303);

  auto page = b.get("/device/confirm");
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("Create your Velmora account"), std::string::npos);
  // The "as":"candidate" hint preselects the candidate kind on the sign-up form.
  EXPECT_NE(page->body.find(R"(value="CANDIDATE" checked)"), std::string::npos);
  auto created = b.post("/signup", {{"name", "Ada Lovelace"},
                                    {"email", "ada@example.org"},
                                    {"kind", "CANDIDATE"},
                                    {"next", "/device/confirm"}});
  ASSERT_EQ(created->status, 303);
  EXPECT_EQ(created->get_header_value("Location"), "/device/confirm");
  EXPECT_EQ(poll(req)["status"], "PENDING");  // signing in on the site is not approving

  auto approval = b.get("/device/confirm");
  EXPECT_NE(approval->body.find("Velmora on PC (linux, version 1.0.1)"), std::string::npos);
  auto done = b.post("/device/confirm", {{"decision", "approve"}});
  ASSERT_EQ(done->status, 200);
  EXPECT_NE(done->body.find("href=\"velmora://auth\""), std::string::npos);

  // Approval on the site is what turns the request APPROVED and releases the session token.
  const auto approved = poll(req);
  ASSERT_EQ(approved["status"], "APPROVED");
  const std::string session = approved["sessionToken"];
  // The token is handed out once; a second poll cannot fetch it again.
  const auto again = poll(req);
  EXPECT_EQ(again["status"], "EXPIRED");
  EXPECT_FALSE(again.contains("sessionToken"));

  const auto me = get_json("/v1/me", access_token(session));
  EXPECT_EQ(me["user"]["email"], "ada@example.org");
  EXPECT_EQ(me["user"]["name"], "Ada Lovelace");
  EXPECT_EQ(me["user"]["accountKind"], "CANDIDATE");
  // A new candidate account has no workspace.
  EXPECT_TRUE(me["workspace"].is_null());
}

TEST_F(DeviceSignIn, DenyingAnswersDeniedAndIssuesNoToken) {
  const auto req = start(R"({"client":{"os":"linux"}})");
  Browser b(site_port());
  reach_approval(b, req, kCandidate);
  ASSERT_EQ(b.post("/device/confirm", {{"decision", "deny"}})->status, 200);
  const auto answer = poll(req);
  EXPECT_EQ(answer["status"], "DENIED");
  EXPECT_FALSE(answer.contains("sessionToken"));
  // The request is settled: approving it afterwards changes nothing.
  ASSERT_NE(b.post("/device/confirm", {{"decision", "approve"}})->status, 200);
  EXPECT_EQ(poll(req)["status"], "DENIED");
}

TEST_F(DeviceSignIn, RequestLapsesAtItsDeadline) {
  const auto req = start(R"({"client":{"os":"linux"}})");
  Browser b(site_port());
  reach_approval(b, req, kCandidate);
  // One second past the request lifetime, measured on the fixture clock.
  advance(std::chrono::seconds(context().settings.device_request_ttl_seconds + 1));
  EXPECT_EQ(poll(req)["status"], "EXPIRED");
  // Approving after the deadline is refused and the app never gets a token.
  auto late = b.post("/device/confirm", {{"decision", "approve"}});
  EXPECT_NE(late->status, 200);
  EXPECT_EQ(poll(req)["status"], "EXPIRED");
  // Nor can the lapsed code be typed again.
  b.get("/device");
  // A lapsed code is refused like an unknown one.
  EXPECT_EQ(b.post("/device", {{"code", req["userCode"].get<std::string>()}})->status, 400);
}

TEST_F(DeviceSignIn, WrongCodesAreRefusedOnTheSite) {
  start(R"({"client":{"os":"linux"}})");
  Browser b(site_port());
  b.get("/device");
  // Empty, well-formed but unknown, free text and too long. Each gives 400 with the apostrophe
  // HTML-escaped in the message.
  for (const char* code : {"", "AAAA-AAAA", "not a code", "ABCD-EFGH-JKLM"}) {
    auto r = b.post("/device", {{"code", code}});
    EXPECT_EQ(r->status, 400) << code;
    EXPECT_NE(r->body.find("That code isn&#39;t right"), std::string::npos) << code;
  }
  // Without an accepted code there is nothing to approve.
  EXPECT_EQ(b.get("/device/confirm")->status, 303);
}

// A missing state is a 400 naming the field, while an unknown state is a 404.
TEST_F(DeviceSignIn, PollNeedsAKnownState) {
  auto c = api();
  auto missing = c.Get("/v1/auth/device/poll");
  EXPECT_EQ(missing->status, 400);
  EXPECT_EQ(error_code(missing), "missing_field");
  EXPECT_EQ(body_of(missing)["error"]["details"]["field"], "state");
  auto unknown = c.Get("/v1/auth/device/poll?state=no-such-state");
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(error_code(unknown), "not_found");
}

TEST_F(DeviceSignIn, SignInSessionTokensAreStoredOnlyAsHashes) {
  const std::string token = sign_in(kCandidate);
  ASSERT_FALSE(token.empty());
  auto lease = context().db.acquire();
  // The plain token must never be found in token_hash.
  auto s = lease->query("SELECT COUNT(*) FROM sessions WHERE token_hash = ?", token);
  s.step();
  EXPECT_EQ(s.integer(0), 0);
  // Every stored hash has 64 characters.
  auto all = lease->query("SELECT token_hash FROM sessions");
  while (all.step()) EXPECT_EQ(all.text(0).size(), 64u);
}

}  // namespace
}  // namespace velmora::service::testing
