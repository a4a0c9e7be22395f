/*
 * Stores e-mails as rows in the outbox table instead of sending them, and reads them back by id or
 * newest first.
 */
#include "accounts/outbox.hpp"

#include "velmora/common/log.hpp"

namespace velmora::service::outbox {
namespace {

// The field order here matches the column lists in latest and find; link is the only column read
// as possibly null.
Mail read(db::Statement& s) {
  return Mail{s.integer(0), s.text(1),          s.text(2), s.text(3),
              s.text(4),    s.optional_text(5), s.text(6)};
}

}  // namespace

void send(db::Connection& db, const std::string& to, const std::string& kind,
          const std::string& subject, const std::string& body,
          const std::optional<std::string>& link, const std::string& now_iso) {
  db.run(
      "INSERT INTO outbox (to_email, kind, subject, body, link, created_at)"
      " VALUES (?, ?, ?, ?, ?, ?)",
      to, kind, subject, body, link, now_iso);
  // The kind only: addresses and links stay out of the log.
  log::info("outbox", "stored a " + kind + " e-mail");
}

std::vector<Mail> latest(db::Connection& db, int limit) {
  std::vector<Mail> out;
  auto s = db.query(
      "SELECT id, to_email, kind, subject, body, link, created_at FROM outbox"
      " ORDER BY id DESC LIMIT ?",
      limit);
  while (s.step()) out.push_back(read(s));
  return out;
}

std::optional<Mail> find(db::Connection& db, long long id) {
  auto s = db.query(
      "SELECT id, to_email, kind, subject, body, link, created_at FROM outbox WHERE id = ?", id);
  // Returns nullopt when no row has the id.
  if (!s.step()) return std::nullopt;
  return read(s);
}

}  // namespace velmora::service::outbox
