/*
 * Holds the message catalogues and picks one for a request. negotiate reduces the X-Velmora-Locale
 * header to a canonical tag. It then tries an exact catalogue match, then the bare language, then
 * any region of that language, and otherwise uses kBaseLocale. text looks the code up in the
 * chosen catalogue, falls back to en-GB and then to en-GB's bad_request entry, and fills in
 * {field}. Catalogues are function-local statics built on first use.
 */
#include "http/messages.hpp"

#include <cctype>
#include <map>

namespace velmora::service::messages {
namespace {

using Catalogue = std::map<std::string, std::string, std::less<>>;

const Catalogue& en_gb() {
  // Keys are envelope codes, from errors.cpp or from handlers. A code with no entry here is
  // answered with the bad_request text. Only invalid_field and missing_field carry the {field}
  // placeholder.
  static const Catalogue c = {
      {"invalid_json", "The request couldn't be read. Send a JSON object."},
      {"invalid_field", "Check {field} and try again."},
      {"missing_field", "{field} is required."},
      {"unauthorized", "Your session has ended. Sign in again."},
      {"forbidden", "You don't have permission to do that."},
      {"origin_not_allowed", "Requests from this site aren't allowed."},
      {"host_not_allowed", "This service only answers requests for this computer."},
      {"not_found", "We couldn't find that. It may have been removed."},
      {"method_not_allowed", "That action isn't supported here."},
      {"conflict", "That clashes with something that already exists."},
      {"email_taken", "An account already uses that email address."},
      {"already_verified", "That email address is already confirmed."},
      {"owner_required",
       "Make another team member an owner, or remove your team members, before deleting your "
       "account."},
      {"payload_too_large", "That request is too large."},
      {"rate_limited", "Too many requests. Wait a moment and try again."},
      {"internal", "Something went wrong. Please try again."},
      {"bad_request", "That request isn't valid."},
      {"turnstile_required", "Sign in to keep looking up interview codes."},
      {"turnstile_failed", "Sign in to keep looking up interview codes."},
      {"paused", "This interview is paused."},
      {"invite_only",
       "This interview is by invitation. Enter the personal passcode from your invitation email."},
      {"closed", "This interview has closed."},
      {"expired", "The deadline for this interview has passed."},
      {"unavailable", "This interview is temporarily unavailable."},
      {"completed", "You've already done this interview."},
      {"app_only", "This interview needs the Velmora app."},
      {"in_progress",
       "This interview is open on another device. Close it there, wait a minute, then join again."},
      {"verify_email", "We've emailed you a 6-digit code to confirm your address."},
      {"wrong_email_code",
       "That code isn't right or has expired. Check the email, or send a new code."},
      {"region", "This interview isn't available in your region."},
      {"location_required", "Share your location to continue. This interview needs it."},
      {"location_unknown",
       "We couldn't tell where you are. Check that location is on, then try again."},
      {"session_ended", "This interview has already ended."},
      {"attachments_off", "This interview doesn't take files."},
      {"attachments_limit", "This interview already has the most files it can take."},
      {"file_type", "Share a PDF, Word document, text file or image."},
      {"file_too_large", "That file is over 10 MB."},
      {"max_reached", "This interview already has the most extra time it can have."},
      {"ended", "The interview is ending, so no more time can be added."},
      {"not_allowed", "This interview doesn't offer extra time."},
  };
  return c;
}

// Only English (UK) ships today; other catalogues slot in here by tag or language.
const std::map<std::string, const Catalogue*, std::less<>>& catalogues() {
  // Stores pointers into the en_gb() static, so the catalogue exists once and lookups by locale
  // are string-keyed.
  static const std::map<std::string, const Catalogue*, std::less<>> m = {{"en-GB", &en_gb()}};
  return m;
}

// Reads up to the first comma, semicolon or space, turns "_" into "-", and returns an empty tag
// for any other punctuation or for more than 35 characters. For example, "EN_gb;q=0.9" becomes
// "en-GB".
std::string canonical_tag(std::string_view header) {
  // First tag of the header, as "ll" or "ll-RR"; anything odd is ignored.
  std::string tag;
  for (char c : header) {
    if (c == ',' || c == ';' || c == ' ') break;
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '_') return {};
    tag += c == '_' ? '-' : c;
    if (tag.size() > 35) return {};
  }
  // Everything after the first dash is uppercased as one piece, so "zh-hant-tw" becomes
  // "zh-HANT-TW".
  const auto dash = tag.find('-');
  std::string lang = tag.substr(0, dash);
  for (auto& c : lang) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (dash == std::string::npos) return lang;
  std::string region = tag.substr(dash + 1);
  for (auto& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return lang + "-" + region;
}

}  // namespace

std::string negotiate(std::string_view header) {
  const std::string tag = canonical_tag(header);
  // An empty or rejected header means the base locale.
  if (tag.empty()) return std::string(kBaseLocale);
  if (catalogues().count(tag) != 0) return tag;
  const std::string lang = tag.substr(0, tag.find('-'));
  if (catalogues().count(lang) != 0) return lang;
  // For "en-US", the exact and "en" lookups fail and the prefix "en-" finds en-GB. The map
  // iterates in sorted order, so the alphabetically first region of the language wins.
  for (const auto& [name, _] : catalogues()) {
    if (name.rfind(lang + "-", 0) == 0) return name;
  }
  return std::string(kBaseLocale);
}

std::string text(std::string_view locale, std::string_view code, std::string_view field) {
  const Catalogue* cat = &en_gb();
  // A locale that is not a catalogue name, such as one that did not come from negotiate, quietly
  // uses en-GB.
  if (auto it = catalogues().find(locale); it != catalogues().end()) cat = it->second;
  auto entry = cat->find(code);
  if (entry == cat->end()) entry = en_gb().find(code);
  // The bad_request entry must stay in en_gb, because the result of this last fallback is
  // dereferenced without a check.
  if (entry == en_gb().end()) entry = en_gb().find("bad_request");
  std::string out = entry->second;
  if (const auto pos = out.find("{field}"); pos != std::string::npos) {
    // Only the first "{field}" is replaced, and "the request" is used when no field is given. For
    // missing_field with field "email", this gives "email is required.", which the next step
    // capitalises to "Email is required.".
    out.replace(pos, 7, field.empty() ? std::string_view("the request") : field);
  }
  if (!out.empty() && std::islower(static_cast<unsigned char>(out[0])) != 0) {
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  }
  return out;
}

}  // namespace velmora::service::messages
