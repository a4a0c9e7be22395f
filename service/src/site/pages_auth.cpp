/*
 * Serves the browser half of signing in a device, plus the site's own sign-in, sign-up and
 * sign-out. The user types the code the app shows, and device_submit finds the pending request and
 * stores its id in the site session. confirm_page then asks for approval, or for a sign-in first,
 * and confirm_submit records the decision and clears the stored id. sign_in_forms builds the
 * paired sign-in and sign-up forms that other pages embed; accounts here sign in by email address
 * alone.
 */
#include "accounts/email_links.hpp"
#include "accounts/users.hpp"
#include "auth/device.hpp"
#include "http/errors.hpp"
#include "http/json_body.hpp"
#include "site/html.hpp"
#include "site/site.hpp"

namespace velmora::service::site {
namespace {

using html::escape;

std::string code_form(const SiteRequest& r, const std::string& error) {
  std::string body;
  // A caller's error message is escaped and shown above the form; an empty error shows none.
  if (!error.empty()) body += "<p class=\"error\" role=\"alert\">" + escape(error) + "</p>";
  body +=
      "<p>Type the code the Velmora app is showing you. It looks like K7QM-4D2P.</p>"
      "<form method=\"post\" action=\"/device\">" +
      r.form_field() +
      "<label for=\"code\">Code</label>"
      "<input type=\"text\" id=\"code\" name=\"code\" class=\"code\" autocomplete=\"off\" "
      "maxlength=\"20\" required autofocus>"
      "<button type=\"submit\">Continue</button></form>"
      "<p class=\"muted\">Only type a code that the Velmora app on this computer showed you. "
      "Nobody from Velmora will ever ask you for it.</p>";
  return body;
}

// Example: device "Laptop" and os "Linux" gives "Velmora on Laptop (Linux)"; with only an app
// version v it gives "Velmora (version v)", and with none just "Velmora". The result is not
// escaped, so callers escape it.
std::string describe_client(const auth::PendingRequest& p) {
  std::string what = "Velmora";
  if (p.client.device && !p.client.device->empty()) what += " on " + *p.client.device;
  std::string extra;
  if (p.client.os && !p.client.os->empty()) extra = *p.client.os;
  if (p.client.app_version && !p.client.app_version->empty()) {
    extra += std::string(extra.empty() ? "" : ", ") + "version " + *p.client.app_version;
  }
  if (!extra.empty()) what += " (" + extra + ")";
  return what;
}

void device_page(SiteRequest& r) {
  r.html(200, "Sign in a device", code_form(r, {}));
}

void device_submit(SiteRequest& r) {
  // r.limit runs on every submission, before the code is looked up.
  r.limit("site-code", 0.5);
  const auto pending = auth::find_pending_by_code(r.db, r.param("code"), r.app.now());
  if (!pending) {
    r.html(400, "Sign in a device",
           code_form(r, "That code isn't right, or it has expired. Check the app and try again."));
    return;
  }
  // Only the pending request's id goes into the site session; the redirect turns the POST into a
  // GET of the confirm page.
  set_device_request(r.db, r.session, pending->id);
  r.redirect("/device/confirm");
}

void confirm_page(SiteRequest& r) {
  // When no id is stored, or the stored request is no longer found at the current time, the user
  // goes back to code entry.
  const auto pending =
      r.session.device_request_id
          ? auth::find_pending_by_id(r.db, *r.session.device_request_id, r.app.now())
          : std::nullopt;
  if (!pending) {
    r.redirect("/device");
    return;
  }
  const auto user = r.user();
  if (!user) {
    const bool signup = pending->mode == "signup";
    // A request with as_kind preselects CANDIDATE in the sign-up form; otherwise neither kind is
    // checked. Signup mode puts the sign-up form first.
    const std::string kind = pending->as_kind ? "CANDIDATE" : "";
    r.html(200, signup ? "Create your Velmora account" : "Sign in to Velmora",
           "<p>Sign in, or create a free account, to finish signing in " +
               escape(describe_client(*pending)) + ".</p>" +
               sign_in_forms(r, "/device/confirm", kind, {}, signup));
    return;
  }
  r.html(200, "Approve this sign-in",
         "<p>" + escape(describe_client(*pending)) + " wants to sign in as <strong>" +
             escape(user->name) + "</strong> (" + escape(user->email) +
             ").</p><p>Code <span class=\"code\">" + escape(pending->user_code) +
             "</span></p><form method=\"post\" action=\"/device/confirm\">" + r.form_field() +
             "<button type=\"submit\" name=\"decision\" value=\"approve\">Approve</button> "
             "<button type=\"submit\" name=\"decision\" value=\"deny\">Deny</button></form>"
             "<form method=\"post\" action=\"/signout\">" +
             r.form_field() +
             "<input type=\"hidden\" name=\"next\" value=\"/device/confirm\">"
             "Not you? <button type=\"submit\">Sign out</button></form>");
}

void confirm_submit(SiteRequest& r) {
  const auto user = r.user();
  if (!user) {
    r.redirect("/device/confirm");
    return;
  }
  const std::string decision = r.param("decision");
  // An unknown decision throws before the session or the request is touched.
  if (decision != "approve" && decision != "deny") throw http::invalid_field("decision", "value");
  const auto pending =
      r.session.device_request_id
          ? auth::find_pending_by_id(r.db, *r.session.device_request_id, r.app.now())
          : std::nullopt;
  // The stored id is cleared before the decision is tried, so it is dropped whether the decision
  // succeeds or not, and a repeated submit finds nothing and gets 410.
  set_device_request(r.db, r.session, std::nullopt);
  // A request that is missing and one that decide_device_request refuses show the same 410 page.
  if (!pending || !auth::decide_device_request(r.db, pending->id, decision == "approve", user->id,
                                               r.app.now())) {
    r.html(410, "This sign-in has expired",
           "<p>The request was already answered or has run out of time. Start again in the "
           "app.</p>");
    return;
  }
  if (decision == "deny") {
    r.html(200, "Sign-in cancelled", "<p>The app was not signed in. You can close this tab.</p>");
    return;
  }
  r.html(200, "You're signed in",
         "<p>The app is now signed in as " + escape(user->name) +
             ". Go back to Velmora to carry on; it picks the sign-in up in a moment.</p>"
             "<p><a href=\"velmora://auth\">Open Velmora</a></p>");
}

void signin_page(SiteRequest& r) {
  // next passes through safe_next in each handler here before it is used as a link or redirect
  // target.
  const std::string next = safe_next(r.param("next"));
  if (const auto user = r.user()) {
    r.html(200, "You're signed in",
           "<p>Signed in as " + escape(user->name) + " (" + escape(user->email) +
               ").</p><p><a href=\"" + escape(next) +
               "\">Continue</a></p>"
               "<form method=\"post\" action=\"/signout\">" +
               r.form_field() + "<button type=\"submit\">Sign out</button></form>");
    return;
  }
  r.html(200, "Sign in to Velmora", sign_in_forms(r, next, "", {}, r.param("mode") == "signup"));
}

void signin_submit(SiteRequest& r) {
  // Sign-in and sign-up share the "site-signin" limit key.
  r.limit("site-signin", 0.5);
  const std::string next = safe_next(r.param("next"));
  const std::string email = http::trim(r.param("email"));
  // An invalid address skips the lookup, and both that case and an unknown address show the same
  // message.
  const auto user =
      accounts::valid_email(email) ? accounts::find_user_by_email(r.db, email) : std::nullopt;
  if (!user) {
    r.html(400, "Sign in to Velmora",
           sign_in_forms(r, next, "", "No account uses that email address. Create one below."));
    return;
  }
  sign_in(r.db, r.session, user->id, r.res, r.app);
  r.redirect(next);
}

void signup_submit(SiteRequest& r) {
  r.limit("site-signin", 0.5);
  const std::string next = safe_next(r.param("next"));
  const std::string name = http::trim(r.param("name"));
  const std::string email = http::trim(r.param("email"));
  const std::string kind = r.param("kind");
  std::string error;
  // The checks run in order and only the first failure is reported. The name is limited to 120
  // characters counted after trimming.
  if (name.empty() || http::utf8_length(name) > 120) {
    error = "Enter your full name (up to 120 characters).";
  } else if (!accounts::valid_email(email)) {
    error = "Enter a valid email address.";
  } else if (kind != "CANDIDATE" && kind != "HIRING") {
    error = "Choose what the account is for.";
  } else if (accounts::find_user_by_email(r.db, email)) {
    error = "An account already uses that email address. Sign in instead.";
  }
  if (!error.empty()) {
    r.html(400, "Create your Velmora account", sign_in_forms(r, next, kind, error, true));
    return;
  }
  // The new account is signed in right after the confirmation email is requested, without waiting
  // for confirmation.
  const std::string id =
      accounts::create_user(r.db, {name, email, kind, std::nullopt, false}, r.app.now_iso());
  accounts::send_email_confirmation(r.db, id, r.app.site_url, r.app.now());
  sign_in(r.db, r.session, id, r.res, r.app);
  r.redirect(next);
}

void signout_submit(SiteRequest& r) {
  sign_out(r.db, r.session);
  r.redirect(safe_next(r.param("next")));
}

}  // namespace

std::string sign_in_forms(const SiteRequest& r, const std::string& next,
                          const std::string& preselect_kind, const std::string& error,
                          bool signup_first) {
  // next is escaped into a hidden field that both forms carry.
  const std::string next_field =
      "<input type=\"hidden\" name=\"next\" value=\"" + escape(next) + "\">";
  std::string signin =
      "<form method=\"post\" action=\"/signin\"><h2>Sign in</h2>" + r.form_field() + next_field +
      "<label for=\"signin-email\">Email address</label>"
      "<input type=\"email\" id=\"signin-email\" name=\"email\" autocomplete=\"email\" required>"
      "<button type=\"submit\">Sign in</button></form>";
  // A radio is checked only when preselect_kind equals its value, so an empty preselect leaves
  // both unchecked.
  auto radio = [&](const char* value, const char* label) {
    return std::string("<label><input type=\"radio\" name=\"kind\" value=\"") + value + "\"" +
           (preselect_kind == value ? " checked" : "") + " required> " + label + "</label>";
  };
  std::string signup =
      "<form method=\"post\" action=\"/signup\"><h2>Create a free account</h2>" + r.form_field() +
      next_field +
      "<label for=\"signup-name\">Full name</label>"
      "<input type=\"text\" id=\"signup-name\" name=\"name\" maxlength=\"120\" "
      "autocomplete=\"name\" required>"
      "<label for=\"signup-email\">Email address</label>"
      "<input type=\"email\" id=\"signup-email\" name=\"email\" autocomplete=\"email\" required>"
      "<fieldset><legend>The account is for</legend>" +
      radio("CANDIDATE", "taking interviews and practising") +
      radio("HIRING", "running interviews for an organisation") +
      "</fieldset><button type=\"submit\">Create account</button></form>";
  std::string out;
  if (!error.empty()) out += "<p class=\"error\" role=\"alert\">" + escape(error) + "</p>";
  // signup_first puts the sign-up form above the sign-in form; otherwise sign-in comes first.
  out += signup_first ? signup + signin : signin + signup;
  out +=
      "<p class=\"muted\">This is Velmora's local edition: accounts live on this computer and "
      "sign in with their email address alone.</p>";
  return out;
}

void register_auth_pages(SiteRouter& r) {
  r.get("/device", device_page);
  r.post("/device", device_submit);
  r.get("/device/confirm", confirm_page);
  r.post("/device/confirm", confirm_submit);
  r.get("/signin", signin_page);
  r.post("/signin", signin_submit);
  r.post("/signup", signup_submit);
  r.post("/signout", signout_submit);
}

}  // namespace velmora::service::site
