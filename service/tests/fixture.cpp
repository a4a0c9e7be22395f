/*
 * Provides the test helpers: a temporary data folder, a site browser that keeps a cookie and form
 * token, and a fixture that runs the real service with a movable clock. SetUp fills default
 * Settings, lets a subclass change them through configure, and only then builds and starts the
 * Service. TearDown stops the service before the folder is removed. sign_in runs the whole device
 * flow in order: API start, code entry, site sign-in, approval, then one poll that takes the
 * session token.
 */
#include "fixture.hpp"

#include <cstdlib>
#include <regex>

namespace velmora::service::testing {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "velmora-service-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so templ holds the created folder's path
  // afterwards.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

Browser::Browser(int port) : client_("127.0.0.1", port) {}

// Called after every request so that the next request carries the newest cookie and form token.
void Browser::remember(const httplib::Result& r) {
  if (!r) return;
  const std::string set = r->get_header_value("Set-Cookie");
  // Keeps only the name=value part before the first ';'. A later Set-Cookie replaces it, so only
  // one cookie is ever sent.
  if (!set.empty()) cookie_ = set.substr(0, set.find(';'));
  static const std::regex token(R"re(name="form_token" value="([^"]+)")re");
  std::smatch m;
  // Pages without a form_token field leave the previous token in place, so a post after such a
  // page reuses the older token.
  if (std::regex_search(r->body, m, token)) form_token_ = m[1].str();
}

httplib::Result Browser::get(const std::string& path) {
  httplib::Headers h;
  if (!cookie_.empty()) h.emplace("Cookie", cookie_);
  auto r = client_.Get(path, h);
  remember(r);
  return r;
}

httplib::Result Browser::post(const std::string& path, httplib::Params form, bool with_token) {
  httplib::Headers h;
  if (!cookie_.empty()) h.emplace("Cookie", cookie_);
  // Appended to the caller's copy of the form, so the token value is whatever the last page that
  // had a form carried.
  if (with_token) form.emplace("form_token", form_token_);
  auto r = client_.Post(path, h, form);
  remember(r);
  return r;
}

void ServiceTest::SetUp() {
  dir_ = std::make_unique<TempDir>();
  Settings s;
  // Port 0 lets the system choose free ports. Tests read them back through api_port() and
  // site_port().
  s.api_port = 0;
  s.site_port = 0;
  s.data_dir = dir_->path() / "data";
  s.latest_version = "1.0.1";
  s.rate_limit_per_minute = 100000;  // the rate-limit tests set their own
  s.threads = 4;
  s.extra_cors_origins = {"http://127.0.0.1:4173"};
  // Runs after the defaults and before the Service is built, so a subclass override takes effect
  // at start.
  configure(s);
  service_ = std::make_unique<Service>(
      s, [this] { return time::now_utc() + std::chrono::milliseconds(offset_ms_.load()); });
  service_->start();
}

void ServiceTest::TearDown() {
  // The service is stopped and released before the temporary folder that holds its data directory
  // is deleted.
  if (service_) service_->stop();
  service_.reset();
  dir_.reset();
}

httplib::Client ServiceTest::api() const {
  httplib::Client c("127.0.0.1", service_->api_port());
  c.set_read_timeout(10);
  return c;
}

httplib::Headers ServiceTest::bearer(const std::string& token) {
  return {{"Authorization", "Bearer " + token}};
}

nlohmann::json body_of(const httplib::Result& r) {
  if (!r) return nullptr;
  // Parses without exceptions. Invalid JSON yields a discarded value, which is turned into null.
  auto v = nlohmann::json::parse(r->body, nullptr, false);
  return v.is_discarded() ? nlohmann::json(nullptr) : v;
}

std::string error_code(const httplib::Result& r) {
  const auto b = body_of(r);
  // Returns "" when the body, the error object or its code is missing.
  if (!b.is_object() || !b.contains("error") || !b["error"].contains("code")) return {};
  return b["error"]["code"].get<std::string>();
}

std::string ServiceTest::sign_in(const std::string& email) {
  auto c = api();
  auto start = c.Post("/v1/auth/device/start",
                      R"({"client":"linux","appVersion":"1.0.1","device":"PC","mode":"signin"})",
                      "application/json");
  EXPECT_TRUE(start && start->status == 200);
  const auto req = body_of(start);
  Browser browser(site_port());
  browser.get("/device");
  // The form page was fetched first, so this post carries that page's form token.
  auto code = browser.post("/device", {{"code", req["userCode"].get<std::string>()}});
  EXPECT_TRUE(code && code->status == 303);
  // Loads the confirm page so the sign-in post has a fresh form token. The second load after
  // sign-in does the same for the approval post.
  browser.get("/device/confirm");
  auto signed_in = browser.post("/signin", {{"email", email}, {"next", "/device/confirm"}});
  EXPECT_TRUE(signed_in && signed_in->status == 303);
  browser.get("/device/confirm");
  auto approved = browser.post("/device/confirm", {{"decision", "approve"}});
  EXPECT_TRUE(approved && approved->status == 200);
  auto poll = c.Get("/v1/auth/device/poll?state=" + req["state"].get<std::string>());
  const auto answer = body_of(poll);
  // value() with a default turns a missing field into "", so a failed flow returns an empty token
  // instead of throwing.
  EXPECT_EQ(answer.value("status", ""), "APPROVED");
  return answer.value("sessionToken", "");
}

std::string ServiceTest::access_token(const std::string& session_token) {
  auto r = api().Get("/v1/auth/token", bearer(session_token));
  EXPECT_TRUE(r && r->status == 200);
  return body_of(r).value("token", "");
}

nlohmann::json ServiceTest::get_json(const std::string& path, const std::string& access) {
  auto r = api().Get(path, bearer(access));
  EXPECT_TRUE(r && r->status == 200) << path << " answered " << (r ? r->status : 0);
  return body_of(r);
}

}  // namespace velmora::service::testing
