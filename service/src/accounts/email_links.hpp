#pragma once

#include <optional>
#include <string>

#include "db/database.hpp"
#include "velmora/common/time.hpp"

// E-mails about the account itself: address confirmation and password-reset requests.
// Both go to the local outbox.
namespace velmora::service::accounts {

// Sends a confirmation link for the account's primary address. 409 already_verified when
// it is confirmed already.
void send_email_confirmation(db::Connection& db, const std::string& user_id,
                             const std::string& site_url, time::TimePoint now);

// Marks the address of a confirmation link as confirmed; false when the link is unknown,
// used or older than a day.
bool confirm_email(db::Connection& db, const std::string& token, time::TimePoint now);

// Sends the reset e-mail when an account uses `email`; says nothing either way, so the
// answer cannot reveal which addresses have accounts.
void send_password_reset(db::Connection& db, const std::string& email, const std::string& site_url,
                         time::TimePoint now);

}  // namespace velmora::service::accounts
