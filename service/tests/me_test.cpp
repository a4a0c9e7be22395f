// The account record and the changes a person makes to their own account.
#include <regex>

#include "accounts/outbox.hpp"
#include "fixture.hpp"

namespace velmora::service::testing {
namespace {

// This helper reads up to 100 of the latest outbox rows straight from the database, so tests can
// see the mail the service queued.
class Account : public ServiceTest {
 protected:
  std::vector<outbox::Mail> mails() {
    auto lease = context().db.acquire();
    return outbox::latest(*lease, 100);
  }
};

// Every account must carry the fields listed below. Workspace and role are filled only for
// members, and pendingInvite appears only for the invited account.
TEST_F(Account, RecordCarriesWhatTheShellRoutesOn) {
  const struct {
    const char* email;
    const char* kind;
    const char* role;  // nullptr: no workspace
    bool invited;
  } cases[] = {
      {kOwner, "HIRING", "OWNER", false},   {kAdmin, "HIRING", "ADMIN", false},
      {kMember, "HIRING", "MEMBER", false}, {kCandidate, "CANDIDATE", nullptr, false},
      {kInvited, "HIRING", nullptr, true},
  };
  for (const auto& c : cases) {
    const auto me = get_json("/v1/me", access_for(c.email));
    const auto& user = me["user"];
    EXPECT_EQ(user["email"], c.email);
    EXPECT_EQ(user["accountKind"], c.kind) << c.email;
    // These keys must be present, even where their value is null.
    for (const char* field : {"id", "name", "country", "personalize", "profile", "photoUrl"}) {
      EXPECT_TRUE(user.contains(field)) << c.email << " lacks " << field;
    }
    EXPECT_TRUE(user["personalize"].is_boolean());
    if (c.role != nullptr) {
      EXPECT_EQ(me["role"], c.role) << c.email;
      EXPECT_EQ(me["workspace"]["name"], "Harbour & Pine Ltd");
      EXPECT_EQ(me["workspace"]["interviewer"]["persona"], "amara");
    } else {
      // An account without a membership has both workspace and role null.
      EXPECT_TRUE(me["workspace"].is_null()) << c.email;
      EXPECT_TRUE(me["role"].is_null()) << c.email;
    }
    // When there is no invite the key is absent, not merely null.
    EXPECT_EQ(me.contains("pendingInvite"), c.invited) << c.email;
    if (c.invited) {
      EXPECT_EQ(me["pendingInvite"]["workspaceName"], "Harbour & Pine Ltd");
    }
  }
}

// One PATCH saves every field it names and trims the name. It answers with the full record, which
// a later GET returns unchanged.
TEST_F(Account, ChangesAreSavedAndReadBack) {
  const std::string access = access_for(kCandidate);
  auto r = api().Patch("/v1/me", bearer(access), R"({
      "name": "  Ngozi Adaeze Eze  ",
      "gender": "FEMALE",
      "country": "GH",
      "personalize": false,
      "profile": {"phone": "+233 20 000 0000", "city": "Accra", "headline": "",
                  "yearsExperience": 4},
      "candidateNotify": {"reminders": false},
      "photoUrl": "data:image/jpeg;base64,/9j/4AAQ"
    })",
                       "application/json");
  ASSERT_EQ(r->status, 200) << r->body;
  const auto me = get_json("/v1/me", access);
  EXPECT_EQ(body_of(r), me);  // the answer is the new record
  EXPECT_EQ(me["user"]["name"], "Ngozi Adaeze Eze");
  EXPECT_EQ(me["user"]["gender"], "FEMALE");
  EXPECT_EQ(me["user"]["country"], "GH");
  EXPECT_EQ(me["user"]["personalize"], false);
  EXPECT_EQ(me["user"]["profile"]["city"], "Accra");
  EXPECT_TRUE(me["user"]["profile"]["headline"].is_null());  // empty text clears
  EXPECT_EQ(me["user"]["profile"]["yearsExperience"], 4);
  EXPECT_EQ(me["user"]["candidateNotify"]["reminders"], false);
  EXPECT_EQ(me["user"]["photoUrl"], "data:image/jpeg;base64,/9j/4AAQ");

  // Fields left out stay; null clears what may be cleared.
  ASSERT_EQ(
      api()
          .Patch("/v1/me", bearer(access),
                 R"({"photoUrl":null,"gender":null,"profile":{"city":null}})", "application/json")
          ->status,
      200);
  // The second PATCH sent only three keys. Each set to null is cleared, including the single
  // nested city key. Phone and name were not sent, so they keep their earlier values.
  const auto after = get_json("/v1/me", access);
  EXPECT_TRUE(after["user"]["photoUrl"].is_null());
  EXPECT_TRUE(after["user"]["gender"].is_null());
  EXPECT_TRUE(after["user"]["profile"]["city"].is_null());
  EXPECT_EQ(after["user"]["profile"]["phone"], "+233 20 000 0000");
  EXPECT_EQ(after["user"]["name"], "Ngozi Adaeze Eze");
}

// The two PATCHes are separate. The second names only dailySummary inside notify, and the other
// notify keys stay true, so notify is merged key by key.
TEST_F(Account, WorkspaceMembersSetTitleAndNotificationsOneKeyAtATime) {
  const std::string access = access_for(kAdmin);
  ASSERT_EQ(api()
                .Patch("/v1/me", bearer(access),
                       R"({"name":"Grace Mensah","title":"Head of People"})", "application/json")
                ->status,
            200);
  ASSERT_EQ(api()
                .Patch("/v1/me", bearer(access), R"({"notify":{"dailySummary":false}})",
                       "application/json")
                ->status,
            200);
  const auto me = get_json("/v1/me", access);
  EXPECT_EQ(me["user"]["title"], "Head of People");
  EXPECT_EQ(me["user"]["notify"],
            (nlohmann::json{
                {"interviewCompleted", true}, {"dailySummary", false}, {"teamActivity", true}}));
}

// The order matters. The owner is refused while others remain, then a member and the admin leave.
// After that the owner can go, and no workspace or membership rows are left.
TEST_F(Account, DeletingTheAccount) {
  // An owner may not leave members without an owner.
  const std::string owner = access_for(kOwner);
  auto refused = api().Delete("/v1/me", bearer(owner));
  EXPECT_EQ(refused->status, 409);
  EXPECT_EQ(error_code(refused), "owner_required");
  // The refused request leaves the owner's token working.
  EXPECT_EQ(api().Get("/v1/me", bearer(owner))->status, 200);

  // A member goes, with every session; the address is free again.
  const std::string member_session = sign_in(kMember);
  const std::string member = access_token(member_session);
  EXPECT_EQ(api().Delete("/v1/me", bearer(member))->status, 204);
  EXPECT_EQ(api().Get("/v1/me", bearer(member))->status, 401);
  // The old session can no longer be exchanged for an access token.
  EXPECT_EQ(api().Get("/v1/auth/token", bearer(member_session))->status, 401);

  // With the other members gone, the owner's workspace goes with the owner.
  ASSERT_EQ(api().Delete("/v1/me", bearer(access_for(kAdmin)))->status, 204);
  ASSERT_EQ(api().Delete("/v1/me", bearer(owner))->status, 204);
  auto lease = context().db.acquire();
  auto s =
      lease->query("SELECT (SELECT COUNT(*) FROM workspaces), (SELECT COUNT(*) FROM memberships)");
  s.step();
  EXPECT_EQ(s.integer(0), 0);
  EXPECT_EQ(s.integer(1), 0);
}

// The site's sign-up form creates an unconfirmed account and answers with a 303 redirect.
TEST_F(Account, EmailConfirmationGoesThroughTheOutbox) {
  // A new account starts unconfirmed: create one on the site.
  Browser b(site_port());
  b.get("/signin");
  ASSERT_EQ(
      b.post(
           "/signup",
           {{"name", "Bola Ade"}, {"email", "bola@example.org"}, {"kind", "HIRING"}, {"next", "/"}})
          ->status,
      303);
  const std::string access = access_for("bola@example.org");
  EXPECT_EQ(get_json("/v1/me", access)["user"]["emailVerified"], false);

  // A 202 here means a confirmation row was queued in the outbox, which the test reads next.
  ASSERT_EQ(api().Post("/v1/auth/verify-email", bearer(access), "", "application/json")->status,
            202);
  const auto sent = mails();
  ASSERT_FALSE(sent.empty());
  // front() is taken as the most recent mail; the reset test below relies on this too.
  EXPECT_EQ(sent.front().to, "bola@example.org");
  EXPECT_EQ(sent.front().kind, "email_confirmation");
  ASSERT_TRUE(sent.front().link);

  // The link works once.
  EXPECT_EQ(b.get(*sent.front().link)->status, 200);
  EXPECT_EQ(get_json("/v1/me", access)["user"]["emailVerified"], true);
  // A used link and a token the service never issued both answer 410.
  EXPECT_EQ(b.get(*sent.front().link)->status, 410);
  EXPECT_EQ(b.get("/verify-email?token=vle_forged")->status, 410);

  // A request made after confirming is a 409 with its own error code.
  auto again = api().Post("/v1/auth/verify-email", bearer(access), "{}", "application/json");
  EXPECT_EQ(again->status, 409);
  EXPECT_EQ(error_code(again), "already_verified");
}

TEST_F(Account, PasswordResetRequests) {
  // The outbox size before the requests is the baseline the later counts are measured from.
  const auto before = mails().size();
  // Anonymous requests always look the same, so they reveal no accounts; only a real
  // account gets mail.
  for (const char* email : {kCandidate, "nobody@example.org"}) {
    auto r = api().Post("/v1/auth/password-reset", nlohmann::json{{"email", email}}.dump(),
                        "application/json");
    // Both addresses get the same status and body.
    EXPECT_EQ(r->status, 202) << email;
    EXPECT_EQ(body_of(r), (nlohmann::json{{"accepted", true}}));
  }
  auto sent = mails();
  // Only one new mail arrives, addressed to the real account.
  ASSERT_EQ(sent.size(), before + 1);
  EXPECT_EQ(sent.front().to, kCandidate);
  EXPECT_EQ(sent.front().kind, "password_reset");

  // Signed in, a person asks only for their own address.
  const std::string access = access_for(kMember);
  // With a token, a person may ask for their own address, which is mailed. Asking for another
  // address is forbidden and sends nothing, so the total grows by two, not three.
  auto own = api().Post("/v1/auth/password-reset", bearer(access),
                        nlohmann::json{{"email", kMember}}.dump(), "application/json");
  EXPECT_EQ(own->status, 202);
  auto other = api().Post("/v1/auth/password-reset", bearer(access),
                          nlohmann::json{{"email", kOwner}}.dump(), "application/json");
  EXPECT_EQ(other->status, 403);
  EXPECT_EQ(error_code(other), "forbidden");
  EXPECT_EQ(mails().size(), before + 2);

  // A stale token on this call that works without an account makes it anonymous, not 401.
  advance(std::chrono::seconds(context().settings.access_token_ttl_seconds + 1));
  auto stale = api().Post("/v1/auth/password-reset", bearer(access),
                          nlohmann::json{{"email", kOwner}}.dump(), "application/json");
  EXPECT_EQ(stale->status, 202);
}

}  // namespace
}  // namespace velmora::service::testing
