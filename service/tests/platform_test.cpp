// The platform under the endpoints: public configuration, usage counting, settings,
// migrations and the signing key.
#include <sys/stat.h>

#include <fstream>

#include "auth/sessions.hpp"
#include "config/settings.hpp"
#include "db/migrations.hpp"
#include "db/seed.hpp"
#include "fixture.hpp"
#include "usage/counters.hpp"

namespace velmora::service::testing {
namespace {

// This fixture sets the geo country to GH, so the geo endpoint's answer can be checked against a
// known value.
class Public : public ServiceTest {
 protected:
  void configure(Settings& s) override { s.geo_country = "GH"; }
};

// None of these requests carries a bearer token.
TEST_F(Public, ConfigurationGeoAndStatusNeedNoToken) {
  const auto config = body_of(api().Get("/v1/client-config"));
  // appUrl is built from the site port the fixture started on.
  EXPECT_EQ(config["appUrl"], "http://localhost:" + std::to_string(site_port()));
  EXPECT_EQ(config["desktop"]["latestVersion"], "1.0.1");
  EXPECT_EQ(body_of(api().Get("/v1/public/geo")), (nlohmann::json{{"country", "GH"}}));
  EXPECT_EQ(body_of(api().Get("/v1/status")), (nlohmann::json{{"ai", "up"}}));
}

// The two intake routes count events by name per day into separate buckets, product and
// measurement.
TEST_F(Public, UsageEventsAreCountedNotStored) {
  auto product = api().Post("/v1/events", R"({"source":"app","anonId":"a1","events":[
      {"type":"page.viewed","props":{"path":"/me"},"at":"2026-12-16T10:00:00Z"},
      {"type":"page.viewed","props":{"path":"/me/practice"},"at":"2026-12-16T10:00:01Z"},
      {"type":"reco.dismissed","props":{"surface":"home","key":"k1"},"at":"2026-12-16T10:00:02Z"}]})",
                            "application/json");
  ASSERT_EQ(product->status, 202);
  // All three events are accepted, two of them with the same type.
  EXPECT_EQ(body_of(product)["accepted"], 3);

  // Beacons may send JSON as text/plain; names outside the measurement list are dropped.
  auto measured = api().Post("/v1/analytics/collect", R"({"clientId":"123.456","events":[
      {"name":"app_open","params":{"client":"desktop"}},{"name":"made_up","params":{}}]})",
                             "text/plain");
  ASSERT_EQ(measured->status, 202);
  // made_up is not on the measurement list, so it is dropped and reported as dropped in the reply.
  EXPECT_EQ(body_of(measured), (nlohmann::json{{"accepted", 1}, {"dropped", 1}}));

  auto lease = context().db.acquire();
  // Counts are keyed by day: the first ten characters of the ISO timestamp.
  const std::string day = context().now_iso().substr(0, 10);
  // Only names and totals come back; the props, paths and ids that were sent are not part of the
  // result.
  EXPECT_EQ(usage::counts_for(*lease, "product", day),
            (std::map<std::string, long long>{{"page.viewed", 2}, {"reco.dismissed", 1}}));
  EXPECT_EQ(usage::counts_for(*lease, "measurement", day),
            (std::map<std::string, long long>{{"app_open", 1}}));
}

// Three batches bring 150 distinct names. Once the per-day cap is reached, each further new name
// is counted under "other".
TEST_F(Public, UsageCountsStayBounded) {
  std::string events;
  for (int i = 0; i < 50; ++i) {
    // This builds 50 events named t.e0 through t.e49.
    events += std::string(i ? "," : "") + R"({"type":"t.e)" + std::to_string(i) + R"("})";
  }
  for (int batch = 0; batch < 3; ++batch) {
    std::string body = R"({"events":[)" + events + "]}";
    // Each batch brings 50 new names.
    for (std::size_t p = 0; (p = body.find("t.e", p)) != std::string::npos; p += 3) {
      body.insert(p + 3, std::to_string(batch) + "x");
    }
    ASSERT_EQ(api().Post("/v1/events", body, "application/json")->status, 202);
  }
  auto lease = context().db.acquire();
  const auto counts = usage::counts_for(*lease, "product", context().now_iso().substr(0, 10));
  EXPECT_EQ(counts.size(), static_cast<std::size_t>(usage::kMaxNamesPerDay) + 1);
  // 50 of the 150 names overflowing holds only when kMaxNamesPerDay is 100.
  EXPECT_EQ(counts.at("other"), 50);

  // Days past the keeping period are dropped on the next write.
  advance(std::chrono::hours(24 * (usage::kKeepDays + 1)));
  ASSERT_EQ(api()
                .Post("/v1/events", R"({"events":[{"type":"page.viewed"}]})", "application/json")
                ->status,
            202);
  // Only the new day's single page.viewed row remains.
  auto s = lease->query("SELECT COUNT(*) FROM event_counts");
  s.step();
  EXPECT_EQ(s.integer(0), 1);
}

// A fresh file reports schema version 0. migrate applies every migration and returns the newest
// version.
TEST(Migrations, BuildTheWholeSchemaFromAnEmptyDatabaseOnce) {
  TempDir dir;
  db::Connection conn(dir.path() / "fresh.db");
  EXPECT_EQ(db::schema_version(conn), 0);
  const int newest = db::migrations().back().version;
  EXPECT_EQ(db::migrate(conn), newest);
  for (const char* table :
       {"users", "user_emails", "workspaces", "memberships", "workspace_invites", "sessions",
        "device_requests", "site_sessions", "email_tokens", "outbox", "event_counts", "meta"}) {
    // Each table's presence is checked in sqlite_master.
    auto s = conn.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", table);
    EXPECT_TRUE(s.step()) << table;
  }
  {
    auto mode = conn.query("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), "wal");
  }

  // Running again changes nothing; seeding happens once.
  EXPECT_EQ(db::migrate(conn), newest);
  // seed_if_new returns true only when it seeded. The second call returns false, and the user
  // count equals one set of seed accounts, not two.
  EXPECT_TRUE(db::seed_if_new(conn, "2026-12-16T00:00:00Z", "http://localhost:8751"));
  EXPECT_FALSE(db::seed_if_new(conn, "2026-12-16T00:00:00Z", "http://localhost:8751"));
  auto users = conn.query("SELECT COUNT(*) FROM users");
  users.step();
  EXPECT_EQ(users.integer(0), static_cast<long long>(db::seed_accounts().size()));
}

// A recorded version one past the newest known migration makes migrate throw rather than run
// against that schema.
TEST(Migrations, RefuseADatabaseFromANewerBuild) {
  TempDir dir;
  db::Connection conn(dir.path() / "newer.db");
  db::migrate(conn);
  conn.run("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, 'future', '')",
           db::migrations().back().version + 1);
  EXPECT_THROW(db::migrate(conn), std::runtime_error);
}

// The service starts twice on one data directory. The first run checks the file modes and the
// 32-byte key, and creates a session directly in the database.
TEST(SigningKey, MadePerInstallationPrivateAndKeptAcrossRestarts) {
  TempDir dir;
  Settings s;
  s.api_port = 0;
  s.site_port = 0;
  s.data_dir = dir.path() / "data";
  std::string session;
  {
    Service first(s);
    first.start();
    struct stat st {};
    ASSERT_EQ(::stat((s.data_dir / "signing.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(::stat(s.data_dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char* file : {"velmora.db", "velmora.db-wal"}) {
      ASSERT_EQ(::stat((s.data_dir / file).c_str(), &st), 0) << file;
      EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
    // A session from the first run.
    auto lease = first.context().db.acquire();
    auto user = lease->query("SELECT user_id FROM user_emails WHERE email = ?", kCandidate);
    ASSERT_TRUE(user.step());
    session = auth::create_session(*lease, user.text(0), {}, first.context().now_iso()).token;
  }
  ::chmod((s.data_dir / "signing.key").c_str(), 0644);
  std::ifstream in(s.data_dir / "signing.key", std::ios::binary);
  // The raw key bytes are kept to compare after the restart.
  const std::string key_before((std::istreambuf_iterator<char>(in)), {});

  Service second(s);
  second.start();
  EXPECT_EQ(second.context().signing_key, key_before);
  struct stat st {};
  ::stat((s.data_dir / "signing.key").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // tightened again
  httplib::Client c("127.0.0.1", second.api_port());
  // A session from the first run still exchanges for a token, showing the stored key was reused.
  EXPECT_EQ(c.Get("/v1/auth/token", {{"Authorization", "Bearer " + session}})->status, 200);
}

TEST(SettingsParsing, EnvironmentThenFlags) {
  // The map is static so the capture-free lambda below can read it.
  static std::map<std::string, std::string> env;
  auto getenv_fn = [](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  auto parse = [&](std::vector<const char*> args) {
    args.insert(args.begin(), "velmora-service");
    return parse_args(static_cast<int>(args.size()), args.data(), getenv_fn);
  };

  // With only HOME set, data goes under HOME's .local/share, and the ports, country and bind
  // address take their defaults.
  env = {{"HOME", "/home/ada"}};
  auto defaults = parse({});
  EXPECT_EQ(defaults.settings.api_port, 8750);
  EXPECT_EQ(defaults.settings.site_port, 8751);
  EXPECT_EQ(defaults.settings.data_dir, "/home/ada/.local/share/velmora");
  EXPECT_EQ(defaults.settings.geo_country, "NG");
  EXPECT_EQ(defaults.settings.bind_address, "127.0.0.1");

  // XDG_DATA_HOME replaces the HOME-based path, and the port and country variables override the
  // defaults.
  env = {{"XDG_DATA_HOME", "/xdg"},
         {"VELMORA_SERVICE_PORT", "9000"},
         {"VELMORA_SITE_PORT", "9001"},
         {"VELMORA_GEO_COUNTRY", "KE"}};
  auto from_env = parse({});
  EXPECT_EQ(from_env.settings.data_dir, "/xdg/velmora");
  EXPECT_EQ(from_env.settings.api_port, 9000);
  EXPECT_EQ(from_env.settings.site_port, 9001);
  EXPECT_EQ(from_env.settings.geo_country, "KE");

  // env still holds the previous map, so this shows flags beating variables: the port goes from
  // 9000 to 0.
  auto flags = parse({"--port", "0", "--data-dir", "/tmp/v", "--cors-origin",
                      "http://127.0.0.1:4173", "--rate-limit", "1000"});
  ASSERT_TRUE(flags.error.empty()) << flags.error;
  EXPECT_EQ(flags.settings.api_port, 0);  // the flag wins over the variable
  EXPECT_EQ(flags.settings.data_dir, "/tmp/v");
  EXPECT_EQ(flags.settings.extra_cors_origins, std::vector<std::string>{"http://127.0.0.1:4173"});
  EXPECT_EQ(flags.settings.rate_limit_per_minute, 1000);
  EXPECT_EQ(parse({"reset"}).command, Command::reset);

  // A non-numeric port in the environment is an error, not a silent default.
  env = {{"VELMORA_SERVICE_PORT", "eighty"}};
  EXPECT_FALSE(parse({}).error.empty());
  env.clear();
  // Rejected in order: a port out of range, a flag with no value, a country outside the accepted
  // set, a wildcard origin, an origin ending in a path, a zero rate, and an unknown flag.
  for (const auto& bad : std::vector<std::vector<const char*>>{{"--port", "70000"},
                                                               {"--port"},
                                                               {"--geo-country", "RU"},
                                                               {"--cors-origin", "*"},
                                                               {"--cors-origin", "http://x/"},
                                                               {"--rate-limit", "0"},
                                                               {"--bogus"}}) {
    EXPECT_FALSE(parse(bad).error.empty()) << bad.front();
  }
}

}  // namespace
}  // namespace velmora::service::testing
