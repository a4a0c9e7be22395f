#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Thin wrappers over OpenSSL: everything secret in the service comes from here.
namespace velmora::service::crypto {

// Bytes from the system's CSPRNG; throws when it cannot deliver.
std::string random_bytes(std::size_t count);

// `count` random bytes as URL-safe base64 without padding.
std::string random_token(std::size_t count);

// Raw 32-byte digests.
std::string sha256(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);

// Lower-case hex, used for the stored hashes of tokens.
std::string sha256_hex(std::string_view data);

// Compares without leaking where the first difference is.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace velmora::service::crypto
