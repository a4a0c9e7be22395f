/*
 * Builds the site's HTML. escape replaces the five characters that are special in HTML text and
 * attribute values with entities. page wraps a body in the fixed document frame: style sheet,
 * header navigation, a heading and a footer. The title is escaped at both places it appears, but
 * body_html goes in as given, so callers must escape every value they build into it.
 */
#include "site/html.hpp"

namespace velmora::service::site::html {

// Each of & < > " ' becomes an entity, and every other byte passes through unchanged, multi-byte
// UTF-8 included. Because both quote kinds are escaped, the result is fit for quoted attributes as
// well as text. Example: Tom & "Jo" becomes Tom &amp; &quot;Jo&quot;.
std::string escape(std::string_view text) {
  std::string out;
  // The input size is only a lower bound, since each escaped character grows to four to six bytes.
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string page(std::string_view title, std::string_view body_html) {
  std::string out =
      "<!doctype html>\n<html lang=\"en-GB\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>";
  out += escape(title);
  out +=
      " · Velmora</title><style>"
      "body{font-family:system-ui,sans-serif;max-width:40rem;margin:2rem auto;padding:0 1rem;"
      "color:#1b1f24;line-height:1.5}"
      "header{display:flex;gap:1rem;align-items:baseline;border-bottom:1px solid #dde1e6;"
      "margin-bottom:1.5rem;padding-bottom:.5rem}header strong{font-size:1.2rem}"
      "nav a{margin-right:.75rem}"
      "form{margin:1rem 0;padding:1rem;border:1px solid #dde1e6;border-radius:8px}"
      "label{display:block;margin:.5rem 0 .25rem;font-weight:600}"
      "input[type=text],input[type=email]{width:100%;padding:.5rem;font-size:1rem;"
      "box-sizing:border-box}"
      "button{margin-top:.75rem;padding:.5rem 1rem;font-size:1rem;cursor:pointer}"
      ".code{font-family:ui-monospace,monospace;letter-spacing:.2em;text-transform:uppercase}"
      ".error{color:#a4161a;font-weight:600}.muted{color:#5c6670}"
      "pre{white-space:pre-wrap;background:#f4f6f8;padding:1rem;border-radius:8px}"
      "table{border-collapse:collapse;width:100%}td,th{text-align:left;padding:.4rem;"
      "border-bottom:1px solid #eef0f2}"
      "</style></head><body><header><strong>Velmora</strong><nav>"
      "<a href=\"/device\">Sign in a device</a><a href=\"/outbox\">Outbox</a>"
      "<a href=\"/help\">Help</a></nav></header><main><h1>";
  out += escape(title);
  out += "</h1>\n";
  // Inserted unescaped; this is the one place where caller-built markup enters the document.
  out += body_html;
  out +=
      "</main><footer class=\"muted\"><p>Velmora on this computer · "
      "<a href=\"/legal/privacy\">Privacy</a> · <a href=\"/legal/terms\">Terms</a> · "
      "<a href=\"/download\">Download</a></p></footer></body></html>\n";
  return out;
}

}  // namespace velmora::service::site::html
