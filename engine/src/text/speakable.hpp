#pragma once

#include <string>
#include <string_view>

namespace velmora::engine {

// Flite reads ASCII only: typographic quotes, dashes and ellipses become their ASCII forms,
// control characters become spaces, and anything else outside ASCII is dropped. The text
// shown to the user keeps its original form; only what is spoken is simplified.
std::string speakable_text(std::string_view utf8);

}  // namespace velmora::engine
