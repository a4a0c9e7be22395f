// Every kind of bad input answers the error envelope, in the caller's locale, and changes
// nothing.
#include "fixture.hpp"

namespace velmora::service::testing {
namespace {

// Fixture that lowers the request body cap so one table row can go over it without sending a large
// payload.
class ErrorEnvelope : public ServiceTest {
 protected:
  // 16 * 1024 = 16384 bytes. The "body over the limit" row pads with 20 * 1024 = 20480 characters,
  // so it lands above the cap and must answer 413.
  void configure(Settings& s) override { s.max_body_bytes = 16 * 1024; }
};

// One table row: the request to send, whether to attach the candidate's access token, and the
// status, error code and optional field path the envelope must carry.
struct BadRequest {
  const char* what;
  const char* method;
  const char* path;
  std::string body;
  const char* content_type;
  bool signed_in;
  int status;
  const char* code;
  const char* field;  // nullptr when the envelope names none
};

// Sends every row, checks the envelope each time, then checks that the candidate's profile,
// pending device requests and event counts are all untouched.
TEST_F(ErrorEnvelope, BadInputTable) {
  // Taken before the table runs. The device request this sign-in creates is approved, so the later
  // count of PENDING rows can still be zero.
  const std::string access = access_for(kCandidate);
  const std::string big(20 * 1024, 'x');
  const BadRequest cases[] = {
      {"broken JSON", "POST", "/v1/auth/device/start", "{\"client\":", "application/json", false,
       400, "invalid_json", nullptr},
      {"JSON that is not an object", "POST", "/v1/auth/device/start", "[1,2]", "application/json",
       false, 400, "invalid_json", nullptr},
      {"form body", "POST", "/v1/auth/device/start", "client=linux",
       "application/x-www-form-urlencoded", false, 400, "invalid_json", nullptr},
      {"missing object", "POST", "/v1/auth/device/start", "{}", "application/json", false, 400,
       "missing_field", "client"},
      {"wrong type", "POST", "/v1/auth/device/start", R"({"client":42})", "application/json", false,
       400, "invalid_field", "client"},
      {"empty platform", "POST", "/v1/auth/device/start", R"({"client":""})", "application/json",
       false, 400, "invalid_field", "client"},
      {"missing nested field", "POST", "/v1/auth/device/start", R"({"client":{}})",
       "application/json", false, 400, "missing_field", "client.os"},
      {"unknown choice", "POST", "/v1/auth/device/start",
       R"({"client":{"os":"linux"},"mode":"login"})", "application/json", false, 400,
       "invalid_field", "mode"},
      {"too long", "POST", "/v1/auth/device/start",
       R"({"client":{"os":")" + std::string(41, 'a') + R"("}})", "application/json", false, 400,
       "invalid_field", "client.os"},
      {"body over the limit", "POST", "/v1/auth/device/start", R"({"pad":")" + big + R"("})",
       "application/json", false, 413, "payload_too_large", nullptr},
      {"unknown route", "GET", "/v1/nothing-here", "", "", false, 404, "not_found", nullptr},
      {"unknown route outside /v1", "GET", "/", "", "", false, 404, "not_found", nullptr},
      {"wrong method", "PUT", "/v1/me", "{}", "application/json", true, 404, "not_found", nullptr},
      {"name of the wrong type", "PATCH", "/v1/me", R"({"name":42})", "application/json", true, 400,
       "invalid_field", "name"},
      {"empty name", "PATCH", "/v1/me", R"({"name":"   "})", "application/json", true, 400,
       "invalid_field", "name"},
      {"unknown country", "PATCH", "/v1/me", R"({"country":"RU"})", "application/json", true, 400,
       "invalid_field", "country"},
      {"years out of range", "PATCH", "/v1/me", R"({"profile":{"yearsExperience":61}})",
       "application/json", true, 400, "invalid_field", "profile.yearsExperience"},
      {"unknown notification", "PATCH", "/v1/me", R"({"notify":{"weekly":true}})",
       "application/json", true, 400, "invalid_field", "notify.weekly"},
      {"photo that is not a picture", "PATCH", "/v1/me", R"j({"photoUrl":"javascript:alert(1)"})j",
       "application/json", true, 400, "invalid_field", "photoUrl"},
      {"reset without address", "POST", "/v1/auth/password-reset", "{}", "application/json", false,
       400, "missing_field", "email"},
      {"reset with a bad address", "POST", "/v1/auth/password-reset", R"({"email":"nobody"})",
       "application/json", false, 400, "invalid_field", "email"},
      {"event batch too long", "POST", "/v1/events",
       R"({"events":[)" +
           [] {
             std::string s;
             // The separator is skipped only when i is 0, giving 51 comma-separated events. The
             // row expects a batch of that length to be refused on "events".
             for (int i = 0; i < 51; ++i)
               s += std::string(i ? "," : "") + R"({"type":"page.viewed"})";
             return s;
           }() +
           "]}",
       "application/json", false, 400, "invalid_field", "events"},
      {"event without a type", "POST", "/v1/events", R"({"events":[{"props":{}}]})",
       "application/json", false, 400, "missing_field", "events[0].type"},
      {"event with a bad time", "POST", "/v1/events",
       R"({"events":[{"type":"page.viewed","at":"yesterday"}]})", "application/json", false, 400,
       "invalid_field", "events[0].at"},
      {"measurement without client id", "POST", "/v1/analytics/collect", R"({"events":[]})",
       "application/json", false, 400, "missing_field", "clientId"},
  };

  // A fresh client for each row. Headers stay empty unless the row needs a signed-in caller.
  for (const auto& c : cases) {
    auto client = api();
    httplib::Headers h;
    if (c.signed_in) h = bearer(access);
    const std::string m = c.method;
    // The method string picks the httplib call. Anything that is not GET, POST or PUT falls
    // through to Patch, which the PATCH rows rely on.
    httplib::Result r = m == "GET"    ? client.Get(c.path, h)
                        : m == "POST" ? client.Post(c.path, h, c.body, c.content_type)
                        : m == "PUT"  ? client.Put(c.path, h, c.body, c.content_type)
                                      : client.Patch(c.path, h, c.body, c.content_type);
    // ASSERT stops the test when no response arrived, because every check below dereferences r.
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what;
    // Uses find instead of equality so that a parameter such as a charset may follow the media
    // type.
    EXPECT_NE(r->get_header_value("Content-Type").find("application/json"), std::string::npos)
        << c.what;
    const auto b = body_of(r);
    // The raw body is printed on failure to show what came back when it was not an envelope.
    ASSERT_TRUE(b.is_object() && b.contains("error")) << c.what << ": " << r->body;
    EXPECT_EQ(b["error"]["code"], c.code) << c.what;
    EXPECT_FALSE(b["error"]["message"].get<std::string>().empty()) << c.what;
    // Rows with a null field (JSON syntax, size and route errors) skip the details check.
    if (c.field != nullptr) {
      EXPECT_EQ(b["error"]["details"]["field"], c.field) << c.what;
    }
  }

  // None of it changed anything.
  const auto me = get_json("/v1/me", access);
  // These are the existing candidate account's values. The PATCH rows in the table must not have
  // changed them.
  EXPECT_EQ(me["user"]["name"], "Ngozi Eze");
  EXPECT_EQ(me["user"]["country"], "NG");
  auto lease = context().db.acquire();
  // One row with two columns: pending device requests in column 0 and event_counts rows in column
  // 1. step() moves onto that row.
  auto s = lease->query(
      "SELECT (SELECT COUNT(*) FROM device_requests WHERE status = 'PENDING'),"
      " (SELECT COUNT(*) FROM event_counts)");
  s.step();
  EXPECT_EQ(s.integer(0), 0);
  EXPECT_EQ(s.integer(1), 0);
}

// Pairs a valid name and city with an invalid country. The test expects all or nothing: the 400
// must leave the valid parts unwritten as well.
TEST_F(ErrorEnvelope, AChangeWithOneBadFieldWritesNothing) {
  const std::string access = access_for(kCandidate);
  auto r = api().Patch("/v1/me", bearer(access),
                       R"({"name":"New Name","profile":{"city":"Ibadan"},"country":"ZZ"})",
                       "application/json");
  EXPECT_EQ(r->status, 400);
  const auto me = get_json("/v1/me", access);
  EXPECT_EQ(me["user"]["name"], "Ngozi Eze");
  // Null because the rejected request must not have set a city the account did not have.
  EXPECT_TRUE(me["user"]["profile"]["city"].is_null());
}

// An unauthenticated call gives 401 under every locale value, including empty and malformed ones.
// Each must return the same English text with Content-Language en-GB.
TEST_F(ErrorEnvelope, MessagesFollowTheLocaleHeaderWithEnglishAsFallback) {
  for (const char* locale : {"en-GB", "fr-FR", "yo-NG", "", "???"}) {
    auto r = api().Get("/v1/me", {{"X-Velmora-Locale", locale}});
    EXPECT_EQ(r->status, 401);
    EXPECT_EQ(body_of(r)["error"]["message"], "Your session has ended. Sign in again.") << locale;
    EXPECT_EQ(r->get_header_value("Content-Language"), "en-GB") << locale;
  }
}

TEST_F(ErrorEnvelope, InternalFailuresShowNoInternalText) {
  {
    auto lease = context().db.acquire();
    // Without this table the event write fails inside the service, so the request below must take
    // the internal-error path.
    lease->exec_script("DROP TABLE event_counts");
  }
  auto r = api().Post("/v1/events", R"({"events":[{"type":"page.viewed"}]})", "application/json");
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(error_code(r), "internal");
  EXPECT_EQ(body_of(r)["error"]["message"], "Something went wrong. Please try again.");
  // Neither the table name nor the database's error text may appear in the body.
  EXPECT_EQ(r->body.find("event_counts"), std::string::npos);
  EXPECT_EQ(r->body.find("no such table"), std::string::npos);
  EXPECT_FALSE(r->has_header("EXCEPTION_WHAT"));
}

// Covers a public endpoint, an authenticated one called without a token, and an unknown route.
// Error answers must carry no-store too.
TEST_F(ErrorEnvelope, ResponsesAreNeverCached) {
  for (const char* path : {"/v1/client-config", "/v1/me", "/v1/missing"}) {
    EXPECT_EQ(api().Get(path)->get_header_value("Cache-Control"), "no-store") << path;
  }
}

}  // namespace
}  // namespace velmora::service::testing
