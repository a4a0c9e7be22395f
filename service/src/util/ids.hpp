#pragma once

#include <string>
#include <string_view>

namespace velmora::service::ids {

// A random record id with a short type prefix, e.g. "usr_Qm3…" (96 random bits).
std::string make(std::string_view prefix);

// An eight-character code from the unambiguous alphabet (no I, O, 0, 1), shown XXXX-XXXX.
std::string user_code();

// Upper-cases, drops everything but letters and digits, and writes XXXX-XXXX; empty when
// the input does not hold exactly eight such characters.
std::string normalise_user_code(std::string_view input);

}  // namespace velmora::service::ids
