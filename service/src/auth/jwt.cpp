/*
 * Issues and checks HS256 JSON Web Tokens. sign joins a base64url header and payload with a dot
 * and appends an HMAC-SHA256 of that text under the key. verify checks the shape and the signature
 * before parsing any JSON. It then checks the header algorithm, issuer, claim types and expiry,
 * and every failure returns nullopt rather than throwing.
 */
#include "auth/jwt.hpp"

#include <nlohmann/json.hpp>

#include "util/crypto.hpp"
#include "velmora/common/base64.hpp"

namespace velmora::service::jwt {
namespace {

constexpr std::string_view kIssuer = "velmora-service";

// Static, so the fixed header is encoded once and every token shares the same first segment.
std::string header_segment() {
  static const std::string h = base64::encode_url(R"({"alg":"HS256","typ":"JWT"})");
  return h;
}

}  // namespace

std::string sign(const AccessClaims& claims, std::string_view key) {
  const nlohmann::json payload = {{"iss", kIssuer},
                                  {"sub", claims.user_id},
                                  {"sid", claims.session_id},
                                  {"iat", claims.issued_at},
                                  {"exp", claims.expires_at}};
  // Header "h" and payload "p" give the signed text "h.p" and the token "h.p.sig".
  std::string signing_input = header_segment() + "." + base64::encode_url(payload.dump());
  const std::string sig = base64::encode_url(crypto::hmac_sha256(key, signing_input));
  return signing_input + "." + sig;
}

std::optional<AccessClaims> verify(std::string_view token, std::string_view key,
                                   long long now_seconds) {
  // The length cap bounds the decoding and HMAC work on any input.
  if (token.size() > 4096) return std::nullopt;
  const auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = token.find('.', first + 1);
  // Exactly two dots are required: "a.b" and "a.b.c.d" are both rejected.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view signing_input = token.substr(0, second);
  const auto sig = base64::decode_url(token.substr(second + 1));
  // Compares in constant time, so timing does not reveal where the bytes differ; undecodable
  // base64 fails as well.
  if (!sig || !crypto::constant_time_equal(*sig, crypto::hmac_sha256(key, signing_input))) {
    return std::nullopt;
  }
  // The signature holds, but the header must still name the one algorithm we issue.
  const auto header_text = base64::decode_url(token.substr(0, first));
  const auto payload_text = base64::decode_url(token.substr(first + 1, second - first - 1));
  if (!header_text || !payload_text) return std::nullopt;
  try {
    const auto header = nlohmann::json::parse(*header_text);
    const auto payload = nlohmann::json::parse(*payload_text);
    // A missing alg yields "" and fails; a non-string alg makes value throw, which the catch below
    // handles.
    if (!header.is_object() || header.value("alg", "") != "HS256") return std::nullopt;
    if (!payload.is_object() || payload.value("iss", "") != kIssuer) return std::nullopt;
    if (!payload.contains("exp") || !payload["exp"].is_number_integer()) return std::nullopt;
    if (!payload.contains("sub") || !payload["sub"].is_string()) return std::nullopt;
    if (!payload.contains("sid") || !payload["sid"].is_string()) return std::nullopt;
    AccessClaims c;
    c.user_id = payload["sub"].get<std::string>();
    c.session_id = payload["sid"].get<std::string>();
    c.expires_at = payload["exp"].get<long long>();
    // iat is optional and defaults to 0; nothing checks it.
    c.issued_at = payload.value("iat", 0LL);
    // A token is already expired at its exp second: exp 1900 at now 1900 fails.
    if (c.expires_at <= now_seconds) return std::nullopt;
    return c;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace velmora::service::jwt
