#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"

// The local outbox: every e-mail the service would send is stored here instead, and the
// local web site shows it, so one person on one machine can finish every flow.
namespace velmora::service::outbox {

struct Mail {
  long long id = 0;
  std::string to;
  std::string kind;  // email_confirmation, password_reset, workspace_invite, interview_invite...
  std::string subject;
  std::string body;
  std::optional<std::string> link;
  std::string created_at;
};

void send(db::Connection& db, const std::string& to, const std::string& kind,
          const std::string& subject, const std::string& body,
          const std::optional<std::string>& link, const std::string& now_iso);

// Newest first.
std::vector<Mail> latest(db::Connection& db, int limit);
std::optional<Mail> find(db::Connection& db, long long id);

}  // namespace velmora::service::outbox
