#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::base64 {

// Standard alphabet with '=' padding (RFC 4648 section 4).
std::string encode(std::string_view bytes);
std::string encode(const std::vector<std::uint8_t>& bytes);

// Strict: rejects characters outside the alphabet and bad padding instead of guessing.
std::optional<std::string> decode(std::string_view text);

// The URL-safe alphabet without padding, as JWTs use it.
std::string encode_url(std::string_view bytes);
std::optional<std::string> decode_url(std::string_view text);

}  // namespace velmora::base64
