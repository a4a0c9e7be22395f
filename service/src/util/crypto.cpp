/*
 * Wraps OpenSSL random bytes, SHA-256 and HMAC-SHA-256 so they return std::string. Each call
 * checks OpenSSL's result and the output length and throws std::runtime_error instead of returning
 * partial output. random_token and sha256_hex build on the raw functions.
 */
#include "util/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "velmora/common/base64.hpp"

namespace velmora::service::crypto {

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  // A count of zero skips RAND_bytes and returns an empty string.
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("random source unavailable");
  }
  return out;
}

std::string random_token(std::size_t count) {
  return base64::encode_url(random_bytes(count));
}

std::string sha256(std::string_view data) {
  std::string out(32, '\0');
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(out.data()), &len,
                 EVP_sha256(), nullptr) != 1 ||
      len != 32) {
    throw std::runtime_error("sha256 failed");
  }
  return out;
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  std::string out(32, '\0');
  unsigned int len = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(),
           reinterpret_cast<unsigned char*>(out.data()), &len) == nullptr ||
      len != 32) {
    throw std::runtime_error("hmac failed");
  }
  return out;
}

std::string sha256_hex(std::string_view data) {
  static constexpr char digits[] = "0123456789abcdef";
  // Each raw byte becomes two digits, high nibble first. For example, 0xA3 becomes "a3", so the
  // result is always 64 characters.
  const std::string raw = sha256(data);
  std::string hex;
  hex.reserve(raw.size() * 2);
  for (unsigned char c : raw) {
    hex += digits[c >> 4];
    hex += digits[c & 0x0f];
  }
  return hex;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // Strings of different lengths return early, so only their length can show in the timing.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace velmora::service::crypto
