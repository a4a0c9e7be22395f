// The local web site: forms protected from other sites, workspace set-up, invitations, the
// outbox and the plain pages.
#include "accounts/outbox.hpp"
#include "fixture.hpp"

namespace velmora::service::testing {
namespace {

// Fixture for the site tests, adding two helpers on top of ServiceTest.
class Site : public ServiceTest {
 protected:
  // Scans the messages outbox::latest returns with a limit of 100 and gives back the link of the
  // first workspace_invite that carries one. If none is found it returns an empty string, so a
  // caller's prefix assertion fails instead of dereferencing anything.
  std::string invite_link() {
    // The lease is held for the whole scan, because the messages are read through it.
    auto lease = context().db.acquire();
    for (const auto& m : outbox::latest(*lease, 100)) {
      if (m.kind == "workspace_invite" && m.link) return *m.link;
    }
    return {};
  }
  // Fetches the sign-in page before posting, so the browser already holds a cookie and a form
  // token when the form is sent. A failed ASSERT_EQ here returns only from this helper, not from
  // the calling test.
  void sign_in_site(Browser& b, const std::string& email) {
    b.get("/signin");
    ASSERT_EQ(b.post("/signin", {{"email", email}, {"next", "/"}})->status, 303);
  }
};

// Two separate browsers each get their own cookie and token from /device, so one visitor's token
// can be replayed in the other's session.
TEST_F(Site, FormsNeedTheVisitorsOwnToken) {
  Browser person(site_port());
  person.get("/device");
  Browser attacker(site_port());
  attacker.get("/device");

  // No token, a token from another visitor, or no cookie at all: refused, nothing changes.
  EXPECT_EQ(person.post("/signin", {{"email", kOwner}}, false)->status, 403);
  EXPECT_EQ(
      person
          .post("/signin", {{"email", kOwner}, {"form_token", attacker.last_form_token()}}, false)
          ->status,
      403);
  Browser cookieless(site_port());
  EXPECT_EQ(
      cookieless
          .post("/signin", {{"email", kOwner}, {"form_token", person.last_form_token()}}, false)
          ->status,
      403);
  EXPECT_EQ(person.get("/signin")->body.find("Signed in as"), std::string::npos);

  // Signing in replaces the cookie, so a cookie planted before sign-in is worth nothing.
  const std::string before = person.cookie();
  sign_in_site(person, kOwner);
  EXPECT_NE(person.cookie(), before);
  EXPECT_NE(person.get("/signin")->body.find("Signed in as"), std::string::npos);
}

// Only a next value that is a path on this site survives sign-in. Anything else falls back to "/".
TEST_F(Site, SignInReturnsOnlyToPathsOnThisSite) {
  const struct {
    const char* next;
    const char* location;
  } cases[] = {
      {"/onboarding", "/onboarding"},
      {"https://evil.example/", "/"},
      {"//evil.example/", "/"},
      {"/\\evil.example", "/"},
      {"", "/"},
  };
  // Each case uses a fresh browser, so no cookie or earlier sign-in carries from one case into the
  // next.
  for (const auto& c : cases) {
    Browser b(site_port());
    b.get("/signin");
    auto r = b.post("/signin", {{"email", kCandidate}, {"next", c.next}});
    EXPECT_EQ(r->status, 303) << c.next;
    EXPECT_EQ(r->get_header_value("Location"), c.location) << c.next;
  }
}

TEST_F(Site, OnboardingCreatesAWorkspaceForAHiringAccountOnly) {
  Browser candidate(site_port());
  sign_in_site(candidate, kCandidate);
  EXPECT_EQ(candidate.get("/onboarding")->status, 403);
  EXPECT_EQ(candidate.post("/onboarding", {{"name", "Sneaky Ltd"}})->status, 403);

  Browser member(site_port());
  sign_in_site(member, kMember);
  EXPECT_EQ(member.get("/onboarding")->status, 409);  // already in a workspace

  Browser hiring(site_port());
  sign_in_site(hiring, kInvited);
  ASSERT_EQ(hiring.get("/onboarding")->status, 200);
  // A one-letter name is rejected with 400, and the account stays without a workspace for the next
  // post.
  EXPECT_EQ(hiring.post("/onboarding", {{"name", "x"}})->status, 400);
  // The name is sent padded with spaces. The check against /v1/me below expects it stored trimmed,
  // as "Okoro Studio".
  ASSERT_EQ(hiring.post("/onboarding", {{"name", "  Okoro Studio  "}})->status, 200);

  const auto me = get_json("/v1/me", access_for(kInvited));
  EXPECT_EQ(me["workspace"]["name"], "Okoro Studio");
  EXPECT_EQ(me["role"], "OWNER");
  EXPECT_FALSE(me.contains("pendingInvite"));  // in a workspace now: nothing to join
}

TEST_F(Site, InvitationFromTheEmailLinkJoinsTheWorkspace) {
  const std::string link = invite_link();
  // An rfind at position 0 that returns 0 means the link starts with "/invite/vli_".
  ASSERT_EQ(link.rfind("/invite/vli_", 0), 0u) << link;

  Browser b(site_port());
  auto anonymous = b.get(link);
  EXPECT_EQ(anonymous->status, 200);
  // The workspace name holds an ampersand, and the page must show it HTML-escaped even to a
  // visitor who is not signed in.
  EXPECT_NE(anonymous->body.find("Harbour &amp; Pine Ltd"), std::string::npos);
  sign_in_site(b, kInvited);
  ASSERT_EQ(b.get(link)->status, 200);
  ASSERT_EQ(b.post(link, {})->status, 200);

  const auto me = get_json("/v1/me", access_for(kInvited));
  EXPECT_EQ(me["role"], "MEMBER");
  EXPECT_EQ(me["workspace"]["name"], "Harbour & Pine Ltd");
  EXPECT_EQ(b.get(link)->status, 404);  // used
}

TEST_F(Site, InvitationByIdOpensOnlyForTheInvitee) {
  // The invitation id comes from the invitee's own pendingInvite in /v1/me, not from the mailed
  // link.
  const std::string id = get_json("/v1/me", access_for(kInvited))["pendingInvite"]["token"];
  ASSERT_EQ(id.rfind("inv_", 0), 0u);

  Browser stranger(site_port());
  sign_in_site(stranger, kCandidate);
  // Someone else gets 404, the same answer as for an id that does not exist, so the page does not
  // confirm the invitation is real.
  EXPECT_EQ(stranger.get("/invite/" + id)->status, 404);
  stranger.get("/");  // a page with a form, for a current form token
  EXPECT_EQ(stranger.post("/invite/" + id, {})->status, 404);

  Browser invitee(site_port());
  sign_in_site(invitee, kInvited);
  ASSERT_EQ(invitee.get("/invite/" + id)->status, 200);
  ASSERT_EQ(invitee.post("/invite/" + id, {})->status, 200);
  EXPECT_EQ(get_json("/v1/me", access_for(kInvited))["role"], "MEMBER");
  // The stranger's earlier attempts left them without a workspace.
  EXPECT_TRUE(get_json("/v1/me", access_for(kCandidate))["workspace"].is_null());
}

TEST_F(Site, OutboxShowsMailWithEveryValueEscaped) {
  Browser b(site_port());
  b.get("/signin");
  // The display name is a script tag. A 303 status shows the signup went through and redirected
  // toward next.
  ASSERT_EQ(b.post("/signup", {{"name", "<script>alert(1)</script>"},
                               {"email", "xss@example.org"},
                               {"kind", "CANDIDATE"},
                               {"next", "/outbox"}})
                ->status,
            303);
  auto list = b.get("/outbox");
  ASSERT_EQ(list->status, 200);
  EXPECT_NE(list->body.find("Confirm your email address"), std::string::npos);
  auto lease = context().db.acquire();
  // Takes the single message returned for a limit of 1, which the test treats as the confirmation
  // mail just queued by this signup.
  const auto mail = outbox::latest(*lease, 1).front();
  auto page = b.get("/outbox/" + std::to_string(mail.id));
  ASSERT_EQ(page->status, 200);
  EXPECT_EQ(page->body.find("<script>"), std::string::npos);
  EXPECT_NE(page->body.find("&lt;script&gt;"), std::string::npos);
  // An id that no message has gives 404, not an empty page.
  EXPECT_EQ(b.get("/outbox/999999")->status, 404);
}

TEST_F(Site, OnlyRequestsNamingThisMachineAreServed) {
  // A page that points its own name at 127.0.0.1 must not read the outbox or the API.
  httplib::Client site("127.0.0.1", site_port());
  httplib::Client api_client = api();
  // These cover a foreign host, the same host with a port, and a name that merely starts with
  // "localhost".
  for (const char* host : {"evil.example", "evil.example:8751", "localhost.evil.example"}) {
    EXPECT_EQ(site.Get("/outbox", {{"Host", host}})->status, 403) << host;
    auto r = api_client.Get("/v1/client-config", {{"Host", host}});
    EXPECT_EQ(r->status, 403) << host;
    EXPECT_EQ(error_code(r), "host_not_allowed") << host;
  }
  // The accepted names show that the host check ignores case and port and also accepts the
  // bracketed IPv6 loopback.
  for (const char* host : {"localhost", "LOCALHOST:8751", "127.0.0.1:1234", "[::1]:8751"}) {
    EXPECT_EQ(site.Get("/outbox", {{"Host", host}})->status, 200) << host;
    EXPECT_EQ(api_client.Get("/v1/client-config", {{"Host", host}})->status, 200) << host;
  }
}

TEST_F(Site, PagesTheAppOpensExistAndCannotBeFramed) {
  Browser b(site_port());
  for (const char* path : {"/", "/help", "/legal/privacy", "/legal/terms", "/download", "/device",
                           "/signin", "/outbox", "/onboarding"}) {
    auto r = b.get(path);
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_NE(r->get_header_value("Content-Type").find("text/html"), std::string::npos) << path;
    EXPECT_NE(r->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"),
              std::string::npos)
        << path;
    EXPECT_EQ(r->get_header_value("Referrer-Policy"), "no-referrer") << path;
  }
  EXPECT_EQ(b.get("/no-such-page")->status, 404);
  // The site cookie is not readable by scripts nor sent by other sites.
  auto r = Browser(site_port()).get("/");
  const std::string cookie = r->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
}

}  // namespace
}  // namespace velmora::service::testing
