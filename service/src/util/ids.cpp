/*
 * Creates random identifiers: prefixed internal ids and short codes for people to type, and turns
 * a typed code back into canonical form.
 */
#include "util/ids.hpp"

#include <cctype>

#include "util/crypto.hpp"

namespace velmora::service::ids {

std::string make(std::string_view prefix) {
  std::string id(prefix);
  id += '_';
  // 12 random bytes make 16 base64url characters, so a "sit" id is "sit_" plus 16 characters.
  id += crypto::random_token(12);
  return id;
}

std::string user_code() {
  // 32 symbols means masking a byte with 31 picks one of them uniformly. Eight bytes give a code
  // of the form XXXX-XXXX.
  static constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // 32 symbols
  const std::string bytes = crypto::random_bytes(8);
  std::string code;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4) code += '-';
    code += alphabet[static_cast<unsigned char>(bytes[i]) & 31];
  }
  return code;
}

std::string normalise_user_code(std::string_view input) {
  std::string raw;
  for (char c : input) {
    // Case and separators are ignored. For example, "abcd efgh" becomes "ABCD-EFGH".
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      raw += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The loop stops as soon as more than 8 letters and digits are seen, and any count other than
    // 8 gives "".
    if (raw.size() > 8) return {};
  }
  if (raw.size() != 8) return {};
  return raw.substr(0, 4) + "-" + raw.substr(4);
}

}  // namespace velmora::service::ids
