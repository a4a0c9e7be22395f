/*
 * Handles account e-mails: it issues single-use, one-day confirmation tokens, redeems them, and
 * sends the reset notice. Each plaintext token exists only in the e-mail; the table keeps its
 * SHA-256 hash, so confirm_email can find a row only by hashing what it is given. Both messages go
 * through outbox::send with the full link in the body and the relative link passed separately.
 */
#include "accounts/email_links.hpp"

#include <chrono>

#include "accounts/outbox.hpp"
#include "accounts/users.hpp"
#include "http/errors.hpp"
#include "util/crypto.hpp"
#include "util/ids.hpp"

namespace velmora::service::accounts {

void send_email_confirmation(db::Connection& db, const std::string& user_id,
                             const std::string& site_url, time::TimePoint now) {
  const auto user = find_user(db, user_id);
  // A session whose user no longer exists is treated as signed out.
  if (!user) throw http::unauthorized();
  if (user->email_verified) throw http::conflict("already_verified");
  const std::string now_iso = time::format_iso8601(now);
  // The prefix lets confirm_email reject foreign strings before any hashing or query.
  const std::string token = "vle_" + crypto::random_token(24);
  // The row stores the address being confirmed at sending time, and it stores only the token's
  // hash.
  db.run(
      "INSERT INTO email_tokens (id, user_id, email, purpose, token_hash, created_at, expires_at)"
      " VALUES (?, ?, ?, 'confirm', ?, ?, ?)",
      ids::make("etk"), user_id, user->email, crypto::sha256_hex(token), now_iso,
      time::format_iso8601(now + std::chrono::hours(24)));
  const std::string link = "/verify-email?token=" + token;  // on the local web site
  outbox::send(db, user->email, "email_confirmation", "Confirm your email address",
               "Hi " + user->name + ",\n\nConfirm that " + user->email +
                   " is your address by opening the link below. It works for 24 hours.\n\n" +
                   site_url + link + "\n\nIf you didn't ask for this, ignore this email.",
               link, now_iso);
}

bool confirm_email(db::Connection& db, const std::string& token, time::TimePoint now) {
  // Anything without the prefix, or longer than 100 characters, fails without touching the
  // database.
  if (token.rfind("vle_", 0) != 0 || token.size() > 100) return false;
  const std::string now_iso = time::format_iso8601(now);
  // Expiry is compared as formatted text, so both sides must come from format_iso8601 for the
  // order to hold.
  auto s = db.query(
      "SELECT id, user_id, email FROM email_tokens WHERE token_hash = ? AND purpose = 'confirm'"
      " AND used_at IS NULL AND expires_at > ?",
      crypto::sha256_hex(token), now_iso);
  if (!s.step()) return false;
  const std::string id = s.text(0);
  // Marking the token used makes a second confirmation with the same link return false.
  db.run("UPDATE email_tokens SET used_at = ? WHERE id = ?", now_iso, id);
  // The address is taken from the token row, so a link sent to an earlier address never confirms
  // the current one. COALESCE keeps the first confirmation time if the address was confirmed
  // already.
  db.run(
      "UPDATE user_emails SET verified_at = COALESCE(verified_at, ?)"
      " WHERE user_id = ? AND email = ?",
      now_iso, s.text(1), s.text(2));
  return true;
}

void send_password_reset(db::Connection& db, const std::string& email, const std::string& site_url,
                         time::TimePoint now) {
  const auto user = find_user_by_email(db, email);
  // An unknown address returns just as a known one does, so the caller's answer is the same either
  // way.
  if (!user) return;
  const std::string link = "/signin";
  outbox::send(
      db, email, "password_reset", "Resetting your Velmora password",
      "Hi " + user->name + ",\n\nSomeone asked to reset the password of the Velmora account for " +
          email +
          ".\n\nThis local edition of Velmora has no passwords: you sign in with your "
          "email address on this computer, so there is nothing to reset. Sign in here:\n\n" +
          site_url + link + "\n\nIf you didn't ask for this, ignore this email.",
      link, time::format_iso8601(now));
}

}  // namespace velmora::service::accounts
