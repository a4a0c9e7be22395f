/*
 * Registers the local site's pages that take no form input: the home page, a list and a detail
 * view of stored outgoing mail, and fixed text pages. Each handler builds an HTML fragment,
 * escaping every value that comes from the database or the session, and passes it to
 * SiteRequest::html, which wraps it in the page layout. The mail detail page reads its id from the
 * route's regex capture. A mail's stored link becomes an anchor only when safe_next leaves it
 * unchanged. The fixed pages are lambdas that capture their title and body as pointers to string
 * literals.
 */
#include <string>

#include "accounts/outbox.hpp"
#include "http/errors.hpp"
#include "site/html.hpp"
#include "site/site.hpp"

namespace velmora::service::site {
namespace {

using html::escape;

void home(SiteRequest& r) {
  std::string body =
      "<p>This is Velmora on this computer. The Velmora app sends you here to sign in, set up "
      "a workspace or accept an invitation.</p><ul>"
      "<li><a href=\"/device\">Sign in the app with a code</a></li>"
      "<li><a href=\"/outbox\">Read the emails Velmora would have sent</a></li>"
      "<li><a href=\"/onboarding\">Set up a workspace</a></li>"
      "<li><a href=\"/help\">Help</a></li></ul>";
  // The sign-out form appears only when the session has a user. It posts, so it carries the form
  // token field that SiteRouter::post checks before any handler runs.
  if (const auto user = r.user()) {
    body += "<p class=\"muted\">Signed in as " + escape(user->email) +
            ".</p><form method=\"post\" action=\"/signout\">" + r.form_field() +
            "<button type=\"submit\">Sign out</button></form>";
  }
  r.html(200, "Velmora", body);
}

// Links stored with a mail are paths on this site; anything else is shown as text only.
std::string link_html(const std::optional<std::string>& link) {
  // An absent or empty link adds nothing to the page.
  if (!link || link->empty()) return {};
  // safe_next returns its input unchanged only for a same-site path such as "/invite/abc". For an
  // absolute address it returns "/", so the comparison fails and the link is shown as escaped
  // text, not as an anchor.
  if (safe_next(*link) != *link) return "<p>" + escape(*link) + "</p>";
  return "<p><a href=\"" + escape(*link) + "\">Open the link in this email</a></p>";
}

void outbox_list(SiteRequest& r) {
  // At most 200 mails are listed; outbox::latest decides which ones those are.
  const auto mails = outbox::latest(r.db, 200);
  std::string body =
      "<p>Velmora on this computer sends no email. Everything it would send (confirmation "
      "links, invitations with passcodes, password resets) lands here instead.</p>";
  if (mails.empty()) {
    body += "<p class=\"muted\">No emails yet.</p>";
  } else {
    body += "<table><thead><tr><th>To</th><th>Subject</th><th>Sent</th></tr></thead><tbody>";
    for (const auto& m : mails) {
      // The id is an integer, so it goes into the href unescaped. Recipient, subject and time are
      // stored text and are escaped.
      body += "<tr><td>" + escape(m.to) + "</td><td><a href=\"/outbox/" + std::to_string(m.id) +
              "\">" + escape(m.subject) + "</a></td><td>" + escape(m.created_at) + "</td></tr>";
    }
    body += "</tbody></table>";
  }
  r.html(200, "Outbox", body);
}

void outbox_mail(SiteRequest& r) {
  long long id = 0;
  try {
    // std::stoll throws on input it cannot parse. The catch turns any such failure into the same
    // 404 as an unknown id, not a 500.
    id = std::stoll(r.match(1));
  } catch (const std::exception&) {
    throw http::not_found();
  }
  const auto mail = outbox::find(r.db, id);
  // A well-formed id with no stored mail is also a 404.
  if (!mail) throw http::not_found();
  r.html(200, mail->subject,
         "<p class=\"muted\">To " + escape(mail->to) + " · " + escape(mail->created_at) +
             "</p><pre>" + escape(mail->body) + "</pre>" + link_html(mail->link) +
             "<p><a href=\"/outbox\">Back to the outbox</a></p>");
}

void static_page(SiteRouter& router, const char* path, const char* title, const char* body) {
  // The lambda copies the two pointers, not the text. Every caller passes string literals, which
  // live for the whole program. The body is sent as HTML without escaping.
  router.get(path, [title, body](SiteRequest& r) { r.html(200, title, body); });
}

}  // namespace

void register_info_pages(SiteRouter& r) {
  r.get("/", home);
  r.get("/outbox", outbox_list);
  // The single capture group is what r.match(1) reads in outbox_mail. Allowing at most 18 digits
  // keeps every matched number within the range of long long.
  r.get(R"(/outbox/(\d{1,18}))", outbox_mail);
  static_page(r, "/help", "Help",
              "<h2>Signing in</h2><p>Press Sign in in the app. It opens this site and shows a "
              "code; type the code on the <a href=\"/device\">device page</a>, sign in or "
              "create an account, and approve. The app signs in within a few seconds.</p>"
              "<h2>Emails</h2><p>This local edition sends no email. Confirmation links, "
              "invitations and passcodes are in the <a href=\"/outbox\">outbox</a>.</p>"
              "<h2>Workspaces</h2><p>A hiring account sets up its workspace on the "
              "<a href=\"/onboarding\">set-up page</a>; teammates join through the invitation "
              "link in their email.</p><h2>Starting again</h2><p>Run "
              "<code>velmora-service reset</code> to delete every local account and restore the "
              "demo data.</p>");
  static_page(r, "/legal/privacy", "Privacy notice",
              "<p>Velmora's local edition keeps everything on this computer: accounts, "
              "workspaces, interviews, transcripts and scores are stored in its database in "
              "your data folder and are never sent anywhere else. Audio and camera pictures "
              "stay in the app; only text reaches this service.</p><p>Deleting your account "
              "in the app removes your profile and sessions from this computer.</p>");
  static_page(r, "/legal/terms", "Terms of use",
              "<p>Velmora's local edition is provided for running and practising interviews on "
              "this computer. Use it only with the consent of the people you interview, and "
              "keep candidates' records no longer than you need them.</p>");
  static_page(r, "/download", "Download Velmora",
              "<p>Velmora for the desktop is built from its source repository: run "
              "<code>make run</code> in a checkout to build and start it. The app checks this "
              "service for newer versions.</p>");
}

}  // namespace velmora::service::site
