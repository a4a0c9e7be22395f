#pragma once

#include <optional>
#include <string>
#include <string_view>

// Short-lived access tokens: compact JWS, HS256 only. The client reads nothing but `exp`.
namespace velmora::service::jwt {

struct AccessClaims {
  std::string user_id;       // sub
  std::string session_id;    // sid: the session token this access token was exchanged from
  long long issued_at = 0;   // iat, seconds
  long long expires_at = 0;  // exp, seconds
};

std::string sign(const AccessClaims& claims, std::string_view key);

// nullopt for anything but a well-formed HS256 token with a valid signature that has not
// expired at `now_seconds`. The header's algorithm is checked, never trusted.
std::optional<AccessClaims> verify(std::string_view token, std::string_view key,
                                   long long now_seconds);

}  // namespace velmora::service::jwt
