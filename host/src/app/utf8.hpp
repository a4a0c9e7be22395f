// UTF-8 validity, as Unicode defines it (no overlong forms, surrogates or values past U+10FFFF).
#pragma once

#include <string_view>

namespace velmora::host {

bool is_valid_utf8(std::string_view text);

}  // namespace velmora::host
