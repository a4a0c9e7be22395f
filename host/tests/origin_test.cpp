/*
 * Tests the host's URL and policy helpers: which URLs count as the app's own origin, how
 * navigations are routed, which pages get device permissions, the exact Content-Security-Policy
 * text built from configured hosts, and when a build counts as packaged. Each test runs a table of
 * inputs through one function and prints the failing input next to the failed expectation.
 */
#include "app/origin.hpp"

#include <gtest/gtest.h>

#include "app/app_info.hpp"
#include "app/csp.hpp"

namespace velmora::host {
namespace {

// Scheme and host match without regard to case, and a query may follow the host directly. A longer
// host, a port, user info or a missing "//" each makes the URL foreign.
TEST(Origin, OnlyTheExactAppOriginCounts) {
  const std::pair<const char*, bool> cases[] = {
      {"velmora-app://localhost/index.html", true},
      {"velmora-app://localhost", true},
      {"VELMORA-APP://LOCALHOST/x", true},
      {"velmora-app://localhost?x", true},
      {"velmora-app://localhost.evil.example/", false},
      {"velmora-app://localhost:8080/", false},
      {"velmora-app://user@localhost/", false},
      {"velmora-app:localhost/", false},
      {"http://localhost/", false},
      {"https://velmora.app/", false},
      {"about:blank", false},
      {"", false},
  };
  // Streaming the URI into the expectation names the failing row in the test output.
  for (const auto& [uri, expected] : cases) EXPECT_EQ(is_app_origin(uri), expected) << uri;
}

TEST(Origin, AnOriginWithAPortMatchesOnlyThatPort) {
  // The form a development server's origin takes.
  const char* dev = "http://localhost:5188";
  const std::pair<const char*, bool> cases[] = {
      {"http://localhost:5188/", true},
      {"http://localhost:5188", true},
      {"HTTP://localhost:5188/src/main.tsx", true},
      {"http://localhost:51888/", false},
      {"http://localhost/", false},
      {"https://localhost:5188/", false},
      {"http://127.0.0.1:5188/", false},
  };
  for (const auto& [uri, expected] : cases) EXPECT_EQ(is_same_origin(uri, dev), expected) << uri;
  // A reference origin with no host must match nothing, not everything.
  EXPECT_FALSE(is_same_origin("x", "://"));
  // This build serves the store.
  EXPECT_EQ(app_origin(), "velmora-app://localhost");
  EXPECT_EQ(start_page(), "velmora-app://localhost/index.html");
}

// The app's own page and about:blank load in place. Web and mail links go to the outside handler
// whether or not they ask for a new window. An app page asked for in a new window is refused, as
// are file, javascript, data, blob and the custom scheme.
TEST(Origin, NavigationStaysInTheAppAndHandsOutOnlyWebAndMail) {
  struct Case {
    const char* uri;
    bool new_window;
    Navigation expected;
  };
  const Case cases[] = {
      {"velmora-app://localhost/index.html", false, Navigation::allow},
      {"about:blank", false, Navigation::allow},
      {"https://example.com/", false, Navigation::open_externally},
      {"http://localhost:8751/help", false, Navigation::open_externally},
      {"mailto:support@velmora.app", false, Navigation::open_externally},
      {"HTTPS://example.com/", true, Navigation::open_externally},
      {"velmora-app://localhost/index.html", true, Navigation::refuse},
      {"file:///etc/passwd", false, Navigation::refuse},
      {"javascript:alert(1)", false, Navigation::refuse},
      {"velmora://practice?run=1", false, Navigation::refuse},
      {"data:text/html,hi", false, Navigation::refuse},
      {"blob:velmora-app://localhost/1234", false, Navigation::refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_navigation(c.uri, c.new_window), c.expected) << c.uri << " " << c.new_window;
  }
}

// Each listed kind is granted only to app pages; a local development origin gets nothing, and the
// catch-all kind is refused even for the app.
TEST(Origin, PermissionsOnlyForTheAppsOwnPages) {
  const char* app = "velmora-app://localhost/index.html";
  for (auto kind : {Permission::microphone, Permission::camera, Permission::geolocation,
                    Permission::notifications, Permission::device_info}) {
    EXPECT_TRUE(grant_permission(kind, app));
    EXPECT_FALSE(grant_permission(kind, "https://example.com/"));
    EXPECT_FALSE(grant_permission(kind, "http://localhost:5188/"));
  }
  EXPECT_FALSE(grant_permission(Permission::other, app));
}

// The whole header is compared as one string, so directive order, spacing and each host's
// expansion are fixed here. For example, each vendor domain turns into a wildcard https entry and
// a wildcard wss entry.
TEST(Csp, HeaderNamesEveryDirectiveWithTheConfiguredHosts) {
  const CspHosts hosts{"site.test",       "api.test",   "gapis.test",
                       "avatar-api.test", "media.test", {"vendor-a.test", "vendor-b.test"}};
  EXPECT_EQ(content_security_policy(hosts),
            "default-src 'self'; "
            "connect-src 'self' data: blob: http://localhost:* ws://localhost:* "
            "https://*.site.test https://api.test https://api.api.test https://*.gapis.test "
            "https://avatar-api.test https://*.media.test wss://*.media.test "
            "https://*.vendor-a.test wss://*.vendor-a.test "
            "https://*.vendor-b.test wss://*.vendor-b.test; "
            "font-src 'self' data:; "
            "img-src 'self' data: blob: https: http://localhost:*; "
            "media-src 'self' data: blob:; "
            "script-src 'self' 'wasm-unsafe-eval'; "
            "style-src 'self' 'unsafe-inline'; "
            "worker-src 'self' blob:");
}

// This reads the real build settings rather than fixed hosts, so it fails if a configured value
// never reaches the header.
TEST(Csp, BuildSettingsReachTheHeader) {
  const auto hosts = configured_csp_hosts();
  EXPECT_FALSE(hosts.site_domain.empty());
  EXPECT_EQ(hosts.avatar_vendor_domains.size(), 2u);  // the default list has two
  const auto csp = content_security_policy(hosts);
  EXPECT_NE(csp.find("https://*." + hosts.site_domain), std::string::npos);
  EXPECT_NE(csp.find("wss://*." + hosts.avatar_vendor_domains[1]), std::string::npos);
}

// A release build always counts as packaged. A debug build counts as packaged only when its
// executable lies outside the source tree, and the test compares whole path components, so
// /src/velmora2 is not inside /src/velmora.
TEST(AppInfo, PackagedUnlessADevelopmentBuildRunsFromTheSourceTree) {
  struct Case {
    bool release;
    const char* exe;
    bool packaged;
  };
  const Case cases[] = {
      {false, "/src/velmora/build/debug/host/velmora", false},
      {false, "/src/velmora/velmora", false},
      {false, "/usr/bin/velmora", true},
      {false, "/src/velmora2/build/velmora", true},  // a sibling, not inside
      {true, "/src/velmora/build/release/host/velmora", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_packaged(c.release, c.exe, "/src/velmora"), c.packaged) << c.exe;
  // The trailing slash is dropped, so the site can be joined to links that begin with "/".
  EXPECT_EQ(normalise_site("http://localhost:8751/"), "http://localhost:8751");
}

}  // namespace
}  // namespace velmora::host
