#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

// Plain-text helpers shared by the interviewer and the scorer: both must treat words and
// sentences the same way, and both must be deterministic.
namespace velmora::service::text {

// Lower case, apostrophes dropped ("didn't" -> "didnt"), every other non-alphanumeric byte
// a blank, blanks collapsed. Bytes above ASCII are kept as they are.
std::string normalise(std::string_view s);

std::vector<std::string> words(std::string_view s);
std::size_t word_count(std::string_view s);

// Words that carry meaning: normalised, three letters or more, not a common function word,
// with a plural "s" dropped from words longer than four letters.
std::set<std::string> content_words(std::string_view s);

// Sentences of `s` as exact substrings (trimmed), split after ".", "!" or "?" followed by
// a blank, and at line breaks.
std::vector<std::string> sentences(std::string_view s);

// Whether `phrase` (normalised) occurs in `normalised` on word boundaries.
bool has_phrase(const std::string& normalised, std::string_view phrase);

// "a", "a and b", "a, b and c".
std::string join_and(const std::vector<std::string>& items);

}  // namespace velmora::service::text
