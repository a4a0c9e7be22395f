// Session and access tokens: exchange, expiry, forgery, sign-out, origins and rate limits.
#include <fstream>

#include "auth/jwt.hpp"
#include "fixture.hpp"
#include "util/crypto.hpp"
#include "velmora/common/base64.hpp"

namespace velmora::service::testing {
namespace {

// Uses the default fixture settings.
class Tokens : public ServiceTest {};

// Reads the whole key file as raw bytes. The service's data folder is the "data" subfolder that
// SetUp sets under the temporary directory.
std::string read_signing_key(const std::filesystem::path& dir) {
  std::ifstream in(dir / "signing.key", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Tokens, ExchangeGivesAnAccessTokenThatExpires) {
  const std::string session = sign_in(kOwner);
  auto r = api().Get("/v1/auth/token", bearer(session));
  ASSERT_EQ(r->status, 200);
  const auto body = body_of(r);
  const std::string access = body["token"];

  // The client reads only the payload's exp; it must be a number of seconds ahead.
  const auto payload_text = base64::decode_url(
      access.substr(access.find('.') + 1, access.rfind('.') - access.find('.') - 1));
  // The substring is the token's middle segment. For "h.p.s", find gives 1 and rfind gives 3, so
  // substr(2, 1) is "p". decode_url's result is empty when that segment is not valid base64url.
  ASSERT_TRUE(payload_text);
  const auto payload = nlohmann::json::parse(*payload_text);
  ASSERT_TRUE(payload["exp"].is_number_integer());
  // exp minus iat must equal the configured access-token lifetime exactly.
  EXPECT_EQ(payload["exp"].get<long long>() - payload["iat"].get<long long>(),
            context().settings.access_token_ttl_seconds);

  EXPECT_EQ(api().Get("/v1/me", bearer(access))->status, 200);
  // Moves only the fixture's clock offset, one second past the lifetime. No real time passes.
  advance(std::chrono::seconds(context().settings.access_token_ttl_seconds + 1));
  auto expired = api().Get("/v1/me", bearer(access));
  EXPECT_EQ(expired->status, 401);
  EXPECT_EQ(error_code(expired), "unauthorized");
  // The session token outlives its access tokens: a new exchange works.
  EXPECT_EQ(api().Get("/v1/me", bearer(access_token(session)))->status, 200);
}

TEST_F(Tokens, ForgedOrMangledAccessTokensAreRefused) {
  const std::string session = sign_in(kOwner);
  const std::string good = access_token(session);
  // Confirms that the key read from disk matches the service's key. The cases signed with real_key
  // are then refused for their content, not their key.
  const auto claims = jwt::verify(good, read_signing_key(data_dir() / "data"), 0);
  ASSERT_TRUE(claims) << "the real key must verify the real token";

  const std::string header = good.substr(0, good.find('.'));
  const std::string payload = good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1);
  const std::string real_key = read_signing_key(data_dir() / "data");
  // Builds header.payload.signature by hand: HMAC-SHA256 over "h.p" with the given key,
  // base64url-encoded. Unlike jwt::sign, the header and payload JSON can be anything.
  auto sign_with = [&](const std::string& key, const std::string& h, const std::string& p) {
    const std::string input = h + "." + p;
    return input + "." + base64::encode_url(crypto::hmac_sha256(key, input));
  };
  // Copies of the real claims: one expired a second ago, one naming another user id.
  jwt::AccessClaims expired = *claims;
  expired.expires_at = context().now_seconds() - 1;
  jwt::AccessClaims other_user = *claims;
  other_user.user_id = "usr_someone_else";
  const std::string none_header = base64::encode_url(R"({"alg":"none","typ":"JWT"})");
  // Keeps the real session id and expiry but changes the subject. The row below pairs it with the
  // original token's signature.
  const std::string tampered_payload = base64::encode_url(nlohmann::json{
      {"iss", "velmora-service"},
      {"sub", "usr_someone_else"},
      {"sid", claims->session_id},
      {"exp", claims->expires_at}}.dump());

  // Each case names what is wrong with its token so that failures can be told apart.
  const struct {
    const char* what;
    std::string token;
  } cases[] = {
      {"signed with another key", jwt::sign(other_user, "a different key of 32 bytes....")},
      {"alg none, no signature", none_header + "." + payload + "."},
      {"alg none, real signature", none_header + "." + payload + good.substr(good.rfind('.'))},
      {"payload changed, old signature",
       header + "." + tampered_payload + good.substr(good.rfind('.'))},
      {"expired, validly signed", jwt::sign(expired, real_key)},
      {"unknown session, validly signed",
       sign_with(real_key, header,
                 base64::encode_url(nlohmann::json{{"iss", "velmora-service"},
                                                   {"sub", claims->user_id},
                                                   {"sid", "ses_missing"},
                                                   {"exp", claims->expires_at}}
                                        .dump()))},
      {"other algorithm named, validly signed",
       sign_with(real_key, base64::encode_url(R"({"alg":"HS512","typ":"JWT"})"), payload)},
      {"not a JWT", "hello"},
      {"session token used as access token", session},
      {"empty signature", header + "." + payload + "."},
  };
  // Every case must get 401 with code unauthorized from the same endpoint.
  for (const auto& c : cases) {
    auto r = api().Get("/v1/me", bearer(c.token));
    EXPECT_EQ(r->status, 401) << c.what;
    EXPECT_EQ(error_code(r), "unauthorized") << c.what;
  }
}

// Session tokens are accepted only at the exchange endpoint and access tokens everywhere else.
// Each kind is refused at the other's doors.
TEST_F(Tokens, EachTokenKindOnlyOpensItsOwnDoor) {
  const std::string session = sign_in(kCandidate);
  const std::string access = access_token(session);
  // The rows show that a lower-case "bearer" scheme is accepted, while Basic and an empty bearer
  // are refused.
  const struct {
    const char* method;
    const char* path;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"GET", "/v1/me", {}, 401},
      {"GET", "/v1/me", {{"Authorization", "Basic abc"}}, 401},
      {"GET", "/v1/me", {{"Authorization", "Bearer "}}, 401},
      {"GET", "/v1/me", bearer(access), 200},
      {"GET", "/v1/me", {{"Authorization", "bearer " + access}}, 200},
      {"GET", "/v1/auth/token", {}, 401},
      {"GET", "/v1/auth/token", bearer(access), 401},  // an access token cannot renew itself
      {"GET", "/v1/auth/token", bearer("vls_made_up"), 401},
      {"POST", "/v1/auth/sign-out", bearer(access), 401},
      {"POST", "/v1/auth/signout-all", bearer(session), 401},
      {"PATCH", "/v1/me", bearer(session), 401},
      {"DELETE", "/v1/me", bearer(session), 401},
  };
  for (const auto& c : cases) {
    auto client = api();
    // Any method other than GET, POST or PATCH is sent as DELETE.
    httplib::Result r = std::string(c.method) == "GET" ? client.Get(c.path, c.headers)
                        : std::string(c.method) == "POST"
                            ? client.Post(c.path, c.headers, "{}", "application/json")
                        : std::string(c.method) == "PATCH"
                            ? client.Patch(c.path, c.headers, "{}", "application/json")
                            : client.Delete(c.path, c.headers);
    EXPECT_EQ(r->status, c.status) << c.method << " " << c.path;
    if (c.status == 401) {
      EXPECT_EQ(error_code(r), "unauthorized") << c.method << " " << c.path;
    }
  }
  // Nothing above deleted or signed anything out.
  EXPECT_EQ(api().Get("/v1/me", bearer(access))->status, 200);
}

// Two sessions for one account. Ending the first must end it and its access token, while the
// second keeps working.
TEST_F(Tokens, SignOutEndsOneSessionAndItsAccessTokens) {
  const std::string first = sign_in(kMember);
  const std::string second = sign_in(kMember);
  const std::string first_access = access_token(first);
  // 204 means sign-out succeeded with no body.
  EXPECT_EQ(api().Post("/v1/auth/sign-out", bearer(first), "{}", "application/json")->status, 204);
  EXPECT_EQ(api().Get("/v1/auth/token", bearer(first))->status, 401);
  EXPECT_EQ(api().Get("/v1/me", bearer(first_access))->status, 401);
  EXPECT_EQ(api().Get("/v1/me", bearer(access_token(second)))->status, 200);
  // Signing out twice is refused like any dead token.
  EXPECT_EQ(api().Post("/v1/auth/sign-out", bearer(first), "{}", "application/json")->status, 401);
}

// Three sessions for one account and one for another. signout-all, called with a's access token,
// must revoke exactly a, b and c and leave the other account alone.
TEST_F(Tokens, SignOutEverywhereKillsEverySessionOfTheAccountOnly) {
  const std::string a = sign_in(kAdmin);
  const std::string b = sign_in(kAdmin);
  const std::string c = sign_in(kAdmin);
  const std::string other = sign_in(kOwner);
  const std::string b_access = access_token(b);

  auto r = api().Post("/v1/auth/signout-all", bearer(access_token(a)), "{}", "application/json");
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(body_of(r)["revoked"], 3);
  for (const auto& dead : {a, b, c}) {
    EXPECT_EQ(api().Get("/v1/auth/token", bearer(dead))->status, 401);
  }
  // b's access token was issued before the revocation and must stop working as well.
  EXPECT_EQ(api().Get("/v1/me", bearer(b_access))->status, 401);
  EXPECT_EQ(api().Get("/v1/auth/token", bearer(other))->status, 200);
}

TEST_F(Tokens, OnlyTheAppAndDevelopmentOriginsMayCall) {
  for (const char* origin :
       {"velmora-app://localhost", "http://localhost:5188", "http://127.0.0.1:4173"}) {
    // Preflight must answer 204, echo the origin and list X-Velmora-Locale among the allowed
    // headers.
    auto pre = api().Options("/v1/me", {{"Origin", origin},
                                        {"Access-Control-Request-Method", "GET"},
                                        {"Access-Control-Request-Headers", "authorization"}});
    EXPECT_EQ(pre->status, 204) << origin;
    EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), origin);
    EXPECT_NE(pre->get_header_value("Access-Control-Allow-Headers").find("X-Velmora-Locale"),
              std::string::npos);
    auto get = api().Get("/v1/client-config", {{"Origin", origin}});
    EXPECT_EQ(get->status, 200) << origin;
    EXPECT_EQ(get->get_header_value("Access-Control-Allow-Origin"), origin);
  }
  // An outside host, a neighbouring localhost port and the literal "null" origin all get 403 with
  // no Allow-Origin header.
  for (const char* origin : {"https://evil.example", "http://localhost:5189", "null"}) {
    auto pre =
        api().Options("/v1/me", {{"Origin", origin}, {"Access-Control-Request-Method", "GET"}});
    EXPECT_EQ(pre->status, 403) << origin;
    EXPECT_FALSE(pre->has_header("Access-Control-Allow-Origin")) << origin;
    // A simple request that skips the preflight is refused before it changes anything.
    auto post = api().Post("/v1/auth/device/start", {{"Origin", origin}},
                           R"({"client":{"os":"linux"}})", "text/plain");
    EXPECT_EQ(post->status, 403) << origin;
    EXPECT_EQ(error_code(post), "origin_not_allowed");
  }
  // The refused POSTs must not have created device requests, and no other call in this test starts
  // one.
  auto lease = context().db.acquire();
  auto s = lease->query("SELECT COUNT(*) FROM device_requests");
  s.step();
  EXPECT_EQ(s.integer(0), 0);
}

// Fixture with a limit of six requests per minute.
class RateLimits : public ServiceTest {
 protected:
  void configure(Settings& s) override { s.rate_limit_per_minute = 6; }
};

// Nine polls with an unknown state: the first six reach the handler and answer 404, the rest are
// refused. A tenth confirms 429 with a Retry-After of at least one second.
TEST_F(RateLimits, PollAndTokenAreLimitedPerEndpoint) {
  auto c = api();
  int ok = 0;
  for (int i = 0; i < 9; ++i) {
    if (c.Get("/v1/auth/device/poll?state=unknown")->status == 404) ++ok;
  }
  EXPECT_EQ(ok, 6);
  auto refused = c.Get("/v1/auth/device/poll?state=unknown");
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(error_code(refused), "rate_limited");
  // std::stoi throws if the header is missing or not a number.
  EXPECT_GE(std::stoi(refused->get_header_value("Retry-After")), 1);
  // Another endpoint has its own allowance.
  EXPECT_EQ(c.Get("/v1/auth/token", bearer("vls_unknown"))->status, 401);
  // Unlimited endpoints are unaffected.
  EXPECT_EQ(c.Get("/v1/client-config")->status, 200);
}

// Only the fifth attempt's status is checked. Under this fixture's limit, the site must be
// refusing code entry by then.
TEST_F(RateLimits, CodeEntryOnTheSiteIsLimited) {
  Browser b(site_port());
  b.get("/device");
  int last = 0;
  // Each post carries the form token of the page fetched before it.
  for (int i = 0; i < 5; ++i) last = b.post("/device", {{"code", "AAAA-AAAA"}})->status;
  EXPECT_EQ(last, 429);
}

}  // namespace
}  // namespace velmora::service::testing
