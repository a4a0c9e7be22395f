/*
 * Serves the account pages of the local site: email confirmation, workspace creation and joining a
 * workspace by invitation. Each form has a gate function that its GET and POST handlers both run
 * first. The gate writes the refusal page itself and returns nothing, so a POST repeats every
 * check the page made before anything changes. register_account_pages binds the handlers to their
 * routes.
 */
#include "accounts/email_links.hpp"
#include "accounts/users.hpp"
#include "auth/guard.hpp"
#include "http/errors.hpp"
#include "http/json_body.hpp"
#include "site/html.hpp"
#include "site/site.hpp"

namespace velmora::service::site {
namespace {

using html::escape;

// Any false result from confirm_email shows the same 410 page; the cause is not told apart.
void verify_email(SiteRequest& r) {
  if (accounts::confirm_email(r.db, r.param("token"), r.app.now())) {
    r.html(200, "Email address confirmed",
           "<p>Thanks. Your address is confirmed; the app shows it the next time it refreshes "
           "your account.</p>");
    return;
  }
  r.html(410, "This link has expired",
         "<p>The confirmation link was already used or is more than a day old. Ask for a new "
         "one in the app.</p>");
}

std::string onboarding_form(const SiteRequest& r, const std::string& error) {
  std::string out;
  // A caller's error message is escaped and shown above the form; an empty error shows none.
  if (!error.empty()) out += "<p class=\"error\" role=\"alert\">" + escape(error) + "</p>";
  out +=
      "<p>Name your workspace. Your team and your candidates see this name.</p>"
      "<form method=\"post\" action=\"/onboarding\">" +
      r.form_field() +
      "<label for=\"ws-name\">Organisation name</label>"
      "<input type=\"text\" id=\"ws-name\" name=\"name\" minlength=\"2\" maxlength=\"80\" "
      "required autofocus><button type=\"submit\">Create workspace</button></form>";
  return out;
}

// The checks /onboarding shares between showing and sending the form. Returns the user
// when they may create a workspace; otherwise the page has been written.
std::optional<accounts::User> onboarding_gate(SiteRequest& r) {
  // The gate checks in this order: signed in (200 with sign-in forms), a HIRING account (403 with
  // a sign-out form), and no existing membership (409).
  const auto user = r.user();
  if (!user) {
    r.html(200, "Set up your workspace",
           "<p>Sign in with your hiring account first.</p>" +
               sign_in_forms(r, "/onboarding", "HIRING"));
    return std::nullopt;
  }
  if (user->account_kind != "HIRING") {
    r.html(403, "Workspaces are for hiring accounts",
           "<p>" + escape(user->email) +
               " is a candidate account. Sign in with a hiring account to set up a workspace.</p>"
               "<form method=\"post\" action=\"/signout\">" +
               r.form_field() +
               "<input type=\"hidden\" name=\"next\" value=\"/onboarding\">"
               "<button type=\"submit\">Sign out</button></form>");
    return std::nullopt;
  }
  if (const auto m = auth::membership_of(r.db, user->id)) {
    r.html(409, "You already have a workspace",
           "<p>" + escape(user->name) +
               " already belongs to a workspace. Go back to the app to use it.</p>");
    return std::nullopt;
  }
  return user;
}

void onboarding_page(SiteRequest& r) {
  // The form is drawn only when the gate returns a user; otherwise the gate has already written
  // the page.
  if (onboarding_gate(r)) r.html(200, "Set up your workspace", onboarding_form(r, {}));
}

void onboarding_submit(SiteRequest& r) {
  const auto user = onboarding_gate(r);
  if (!user) return;
  // Length is counted by http::utf8_length after trimming, so the 2–80 rule matches the form's
  // limits, and a name of only spaces trims to 0 and fails.
  const std::string name = http::trim(r.param("name"));
  const auto len = http::utf8_length(name);
  if (len < 2 || len > 80) {
    r.html(400, "Set up your workspace", onboarding_form(r, "The name needs 2 to 80 characters."));
    return;
  }
  accounts::create_workspace(r.db, user->id, name, r.app.now_iso());
  r.html(200, "Your workspace is ready",
         "<p>" + escape(name) +
             " is set up with you as its owner. Go back to the Velmora app and press "
             "\"I've finished\".</p><p><a href=\"velmora://auth\">Open Velmora</a></p>");
}

// The checks /invite/{token} shares between showing and accepting.
struct InviteGate {
  accounts::User user;
  accounts::Invite invite;
};

// The token is the route's captured group. find_open_invite is given the user id only when someone
// is signed in.
std::optional<InviteGate> invite_gate(SiteRequest& r) {
  const std::string token = r.match(1);
  const auto user = r.user();
  const auto invite = accounts::find_open_invite(
      r.db, token, user ? std::optional<std::string>(user->id) : std::nullopt);
  if (!invite) {
    // With no match, a signed-out visitor holding a token without kInviteTokenPrefix is asked to
    // sign in. Everyone else gets the 404 page.
    if (!user && token.rfind(accounts::kInviteTokenPrefix, 0) != 0) {
      // An invitation id only opens for its invitee: sign in first.
      r.html(200, "Join a workspace",
             "<p>Sign in with the address the invitation was sent to.</p>" +
                 sign_in_forms(r, "/invite/" + token, "HIRING"));
      return std::nullopt;
    }
    r.html(404, "Invitation not found",
           "<p>This invitation was already used, was withdrawn, or isn't for the account you're "
           "signed in with.</p>");
    return std::nullopt;
  }
  if (!user) {
    r.html(200, "Join " + invite->workspace_name,
           "<p>You're invited to join <strong>" + escape(invite->workspace_name) +
               "</strong>. Sign in or create an account to accept.</p>" +
               sign_in_forms(r, "/invite/" + token, "HIRING"));
    return std::nullopt;
  }
  // An account that already belongs to a workspace is refused here, before any invitation is shown
  // or accepted.
  if (auth::membership_of(r.db, user->id)) {
    r.html(409, "You already have a workspace",
           "<p>" + escape(user->email) +
               " already belongs to a workspace. An account can be in one workspace at a "
               "time.</p>");
    return std::nullopt;
  }
  return InviteGate{*user, *invite};
}

void invite_page(SiteRequest& r) {
  const auto gate = invite_gate(r);
  if (!gate) return;
  // The role label is "an admin" for ADMIN, "an owner" for OWNER and "a member" for anything else.
  // The form posts back to the same path.
  r.html(200, "Join " + gate->invite.workspace_name,
         "<p>You're invited to join <strong>" + escape(gate->invite.workspace_name) +
             "</strong> as " +
             escape(gate->invite.role == "ADMIN"   ? "an admin"
                    : gate->invite.role == "OWNER" ? "an owner"
                                                   : "a member") +
             ". You're signed in as " + escape(gate->user.email) +
             ".</p><form method=\"post\" action=\"/invite/" + escape(r.match(1)) + "\">" +
             r.form_field() + "<button type=\"submit\">Accept invitation</button></form>");
}

void invite_accept(SiteRequest& r) {
  const auto gate = invite_gate(r);
  if (!gate) return;
  // The member is added first and the invitation is marked accepted after; both run only after
  // invite_gate has passed again for this POST.
  accounts::add_member(r.db, gate->invite.workspace_id, gate->user.id, gate->invite.role,
                       r.app.now_iso());
  accounts::mark_invite_accepted(r.db, gate->invite.id, r.app.now_iso());
  r.html(200, "Welcome to " + gate->invite.workspace_name,
         "<p>You've joined " + escape(gate->invite.workspace_name) +
             ". Go back to the Velmora app and press \"I've finished\".</p>"
             "<p><a href=\"velmora://auth\">Open Velmora</a></p>");
}

}  // namespace

void register_account_pages(SiteRouter& r) {
  r.get("/verify-email", verify_email);
  r.get("/onboarding", onboarding_page);
  r.post("/onboarding", onboarding_submit);
  // The route pattern allows only 1–100 letters, digits, _ and -, so any other invite path never
  // reaches the handlers.
  r.get(R"(/invite/([A-Za-z0-9_\-]{1,100}))", invite_page);
  r.post(R"(/invite/([A-Za-z0-9_\-]{1,100}))", invite_accept);
}

}  // namespace velmora::service::site
