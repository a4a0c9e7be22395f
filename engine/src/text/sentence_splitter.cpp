/*
 * Splits streamed text into sentences incrementally. feed appends each chunk to pending_, scans
 * the whole buffer for sentence ends, returns the finished sentences and erases them, so only the
 * unfinished tail carries over to the next call. The helpers in the anonymous namespace decide
 * what counts as a terminator, a closer or an abbreviation. finish flushes the tail and clears the
 * buffer, so the same splitter can start a new reply afterwards.
 */
#include "text/sentence_splitter.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace velmora::engine {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Length of a UTF-8 ellipsis or closing quote at pos, else 0.
std::size_t multibyte_closer(std::string_view s, std::size_t pos) {
  static constexpr std::array<std::string_view, 3> kClosers = {"\xE2\x80\xA6", "\xE2\x80\x9D",
                                                               "\xE2\x80\x99"};  // … ” ’
  for (auto c : kClosers) {
    if (s.substr(pos, c.size()) == c) return c.size();
  }
  return 0;
}

bool is_terminator(char c) {
  return c == '.' || c == '!' || c == '?';
}
bool is_closer(char c) {
  return c == '"' || c == '\'' || c == ')' || c == ']';
}

// A dot after these words (or after a single letter, as in initials) does not end a sentence.
bool is_abbreviation(std::string_view text, std::size_t dot) {
  std::size_t b = dot;
  while (b > 0 && !is_space(text[b - 1])) --b;
  std::string word(text.substr(b, dot - b));
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A single letter before the dot, as in the initial "J.", counts as an abbreviation.
  if (word.size() == 1 && std::isalpha(static_cast<unsigned char>(word[0]))) return true;
  static constexpr std::array<std::string_view, 10> kWords = {"mr", "mrs", "ms",  "dr",  "prof",
                                                              "st", "vs",  "e.g", "i.e", "approx"};
  return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

}  // namespace

std::vector<std::string> SentenceSplitter::feed(std::string_view chunk) {
  std::vector<std::string> out;
  pending_ += chunk;
  // The view stays valid for the whole scan because pending_ is not changed until the erase at the
  // end.
  const std::string_view text = pending_;
  std::size_t start = 0;
  auto emit = [&](std::size_t end) {
    // start moves on even when the slice is only whitespace, so blank pieces are dropped rather
    // than carried forward.
    if (auto s = trimmed(text.substr(start, end - start)); !s.empty()) out.push_back(std::move(s));
    start = end;
  };

  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      emit(i + 1);
      continue;
    }
    std::size_t j;
    if (is_terminator(text[i])) {
      j = i + 1;
    } else if (text.substr(i, 3) == "\xE2\x80\xA6") {
      j = i + 3;
    } else {
      continue;
    }
    // Swallow repeated terminators ("?!", "...") and closing quotes or brackets.
    while (j < text.size()) {
      if (is_terminator(text[j]) || is_closer(text[j])) {
        ++j;
      } else if (std::size_t n = multibyte_closer(text, j); n > 0) {
        j += n;
      } else {
        break;
      }
    }
    // The run reaches the end of the buffer, so it is not yet known whether whitespace follows.
    // start stays before this sentence and it is scanned again on the next feed: "Hello." alone
    // returns nothing, and a following " there" then emits "Hello.".
    if (j >= text.size()) break;  // wait for what follows
    // Only a lone dot is checked against abbreviations; "Dr?" or "e.g.." still cut. In "3.5" the
    // byte after the dot is '5', so nothing is cut.
    if (is_space(text[j]) && !(text[i] == '.' && j == i + 1 && is_abbreviation(text, i))) {
      emit(j);
    }
    // Setting i to j - 1 means the loop's ++i resumes at j, just after the swallowed run.
    i = j - 1;
  }

  // A long run with no terminator yet: speak what we have up to the last space.
  while (text.size() - start > kMaxSentenceBytes) {
    // Example: 350 unfinished bytes with the last space of the first 300 at offset 280 emit those
    // 280 bytes, leaving 70, and the loop ends. A cut at 0 would leave start unchanged and loop
    // forever, so it stops instead.
    const auto window = text.substr(start, kMaxSentenceBytes);
    const auto cut = window.find_last_of(' ');
    if (cut == std::string_view::npos || cut == 0) break;
    emit(start + cut);
  }

  // Keep only the unfinished tail for the next chunk.
  pending_.erase(0, start);
  return out;
}

std::optional<std::string> SentenceSplitter::finish() {
  // An all-whitespace tail yields nullopt. The buffer is cleared either way.
  auto rest = trimmed(pending_);
  pending_.clear();
  if (rest.empty()) return std::nullopt;
  return rest;
}

}  // namespace velmora::engine
