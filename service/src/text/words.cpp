/*
 * Splits and filters free text. normalise is the base that words splits on single blanks.
 * content_words filters those words against a fixed stop list and trims plurals, and has_phrase
 * expects text that is already normalised. sentences works on the raw text instead, so its pieces
 * stay exact substrings of the input. Each function depends only on its input and the static
 * stop-word set.
 */
#include "text/words.hpp"

#include <cctype>

namespace velmora::service::text {
namespace {

const std::set<std::string, std::less<>>& stop_words() {
  // std::less<> allows lookup without building a key. The set is built once, on the first call.
  // Entries are compared against normalised words, which never contain apostrophes.
  static const std::set<std::string, std::less<>> s = {
      "the",    "and",   "for",    "are",    "but",   "not",   "you",    "your",  "yours",  "with",
      "this",   "that",  "these",  "those",  "from",  "have",  "has",    "had",   "was",    "were",
      "will",   "would", "could",  "should", "can",   "what",  "when",   "where", "which",  "who",
      "whom",   "why",   "how",    "about",  "into",  "onto",  "than",   "then",  "there",  "their",
      "they",   "them",  "our",    "ours",   "out",   "all",   "any",    "some",  "also",   "just",
      "very",   "much",  "more",   "most",   "such",  "its",   "it's",   "been",  "being",  "does",
      "did",    "doing", "done",   "here",   "over",  "under", "each",   "other", "only",   "own",
      "same",   "too",   "tell",   "like",   "know",  "think", "please", "okay",  "yes",    "well",
      "really", "thing", "things", "may",    "might", "must",  "shall",  "let",   "get",    "got",
      "whats",  "dont",  "didnt",  "isnt",   "arent", "im",    "ive",    "youre", "theyre", "thats",
      "she",    "her",   "him",    "his",    "hers",  "who",   "would",  "there"};
  return s;
}

}  // namespace

std::string normalise(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool blank = true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The ASCII apostrophe is dropped outright, so "didn't" joins into "didnt" instead of
    // splitting in two.
    if (c == '\'') continue;
    // The typographic apostrophe (U+2019) is three bytes.
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        static_cast<unsigned char>(s[i + 2]) == 0x99) {
      i += 2;
      continue;
    }
    // Bytes of 0x80 and above are kept unchanged, so multibyte UTF-8 letters stay inside words;
    // only ASCII is lower-cased. For example, "Hello, World!" becomes "hello world".
    if (c >= 0x80 || std::isalnum(c) != 0) {
      out += static_cast<char>(c < 0x80 ? std::tolower(c) : c);
      blank = false;
    } else if (!blank) {
      out += ' ';
      blank = true;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  // Normalised text has no leading, trailing or doubled blanks, so every piece is non-empty. Empty
  // input gives an empty vector.
  const std::string n = normalise(s);
  std::size_t start = 0;
  while (start < n.size()) {
    const auto end = n.find(' ', start);
    out.push_back(n.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::size_t word_count(std::string_view s) {
  return words(s).size();
}

std::set<std::string> content_words(std::string_view s) {
  std::set<std::string> out;
  for (auto w : words(s)) {
    // "things" is a stop word and is dropped. "answers" has more than four letters and becomes
    // "answer". "class" keeps its "s" because the letter before it is also "s", and "bugs" is too
    // short to trim.
    if (w.size() < 3 || stop_words().count(w) != 0) continue;
    if (w.size() > 4 && w.back() == 's' && w[w.size() - 2] != 's') w.pop_back();
    out.insert(w);
  }
  return out;
}

std::vector<std::string> sentences(std::string_view s) {
  std::vector<std::string> out;
  auto push = [&](std::size_t b, std::size_t e) {
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])) != 0) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])) != 0) --e;
    if (e > b) out.emplace_back(s.substr(b, e - b));
  };
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool end_mark =
        (c == '.' || c == '!' || c == '?') &&
        (i + 1 == s.size() || std::isspace(static_cast<unsigned char>(s[i + 1])) != 0);
    if (end_mark) {
      push(start, i + 1);
      start = i + 1;
    } else if (c == '\n') {
      push(start, i);
      start = i + 1;
    }
  }
  push(start, s.size());
  return out;
}

bool has_phrase(const std::string& normalised, std::string_view phrase) {
  // Padding both sides lets a phrase match at the very start or end while still needing whole
  // words. For example, "art" does not match in "start now".
  const std::string padded = " " + normalised + " ";
  return padded.find(" " + std::string(phrase) + " ") != std::string::npos;
}

std::string join_and(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // For {"a","b","c"} this appends "a", then ", b", then " and c". An empty vector gives "".
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

}  // namespace velmora::service::text
