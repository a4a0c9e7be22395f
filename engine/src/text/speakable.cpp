/*
 * Converts UTF-8 into the ASCII the synthesiser can read, walking the input one sequence at a
 * time. ASCII bytes are copied, with control bytes turned into spaces. The listed multibyte
 * sequences are replaced by their ASCII forms, and every other sequence is skipped. No replacement
 * is longer than what it replaces, so the output never outgrows the reserved size.
 */
#include "text/speakable.hpp"

#include <array>
#include <utility>

namespace velmora::engine {

std::string speakable_text(std::string_view s) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kMap = {{
      {"\xE2\x80\x98", "'"},    // ‘
      {"\xE2\x80\x99", "'"},    // ’
      {"\xE2\x80\x9C", "\""},   // “
      {"\xE2\x80\x9D", "\""},   // ”
      {"\xE2\x80\x93", ", "},   // –
      {"\xE2\x80\x94", ", "},   // —
      {"\xE2\x80\xA6", "..."},  // …
      {"\xC2\xA0", " "},        // no-break space
      {"\xE2\x80\xAF", " "},    // narrow no-break space
  }};
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      // Tabs and line breaks are control bytes too, so "a\nb" becomes "a b".
      out += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
      ++i;
      continue;
    }
    bool mapped = false;
    for (const auto& [from, to] : kMap) {
      if (s.substr(i, from.size()) == from) {
        out += to;
        i += from.size();
        mapped = true;
        break;
      }
    }
    if (mapped) continue;
    // Skip one whole UTF-8 sequence (or one stray byte).
    std::size_t len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 1;
    i += len;
  }
  return out;
}

}  // namespace velmora::engine
