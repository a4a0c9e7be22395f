/*
 * Tests SentenceSplitter and speakable_text. SentenceSplitter takes streamed text in arbitrary
 * chunks, releases each sentence once its boundary is certain, and returns the remaining text from
 * finish. speakable_text rewrites text into plain ASCII that Flite can read.
 */
#include "text/sentence_splitter.hpp"

#include <gtest/gtest.h>

#include "text/speakable.hpp"

namespace velmora::engine {
namespace {

// Feeds the chunks in order and appends what finish returns, as a streamed reply would be
// consumed.
std::vector<std::string> split(const std::vector<std::string>& chunks) {
  SentenceSplitter s;
  std::vector<std::string> out;
  for (const auto& c : chunks) {
    for (auto& sentence : s.feed(c)) out.push_back(std::move(sentence));
  }
  if (auto rest = s.finish()) out.push_back(*rest);
  return out;
}

struct SplitCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> sentences;
};

TEST(SentenceSplitter, CutsStreamedTextIntoSentences) {
  // A period followed by a digit, an abbreviation like Dr. and a single initial do not end a
  // sentence. A closing quote stays with the sentence before it, a run of terminators stays
  // together, and line breaks end a sentence even without punctuation.
  const std::vector<SplitCase> cases = {
      {"two sentences", {"Hello there. How are you?"}, {"Hello there.", "How are you?"}},
      {"chunks cut mid-word",
       {"Wel", "come to the in", "terview. Sha", "ll we begin?"},
       {"Welcome to the interview.", "Shall we begin?"}},
      {"decimal split across chunks",
       {"It costs 3.", "5 pounds. Next one"},
       {"It costs 3.5 pounds.", "Next one"}},
      {"abbreviations and initials",
       {"Dr. Smith and J. Doe will join. Thanks."},
       {"Dr. Smith and J. Doe will join.", "Thanks."}},
      {"closing quote stays with its sentence",
       {"She said \"stop.\" Then she left."},
       {"She said \"stop.\"", "Then she left."}},
      {"repeated terminators",
       {"Really?! Yes... I think so."},
       {"Really?!", "Yes...", "I think so."}},
      {"unicode ellipsis", {"Well\xE2\x80\xA6 let us see."}, {"Well\xE2\x80\xA6", "let us see."}},
      {"line breaks end sentences",
       {"First point\n\nSecond point\n"},
       {"First point", "Second point"}},
      {"whitespace only", {"  \n ", " "}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.chunks), c.sentences) << c.name;
}

TEST(SentenceSplitter, ReleasesASentenceAsSoonAsTheSpaceAfterItArrives) {
  SentenceSplitter s;
  EXPECT_TRUE(s.feed("Good morning.").empty());  // could still be "Good morning.5"
  EXPECT_EQ(s.feed(" Tell"), std::vector<std::string>{"Good morning."});
  EXPECT_TRUE(s.feed(" me more").empty());
  // finish returns the trailing text once and nullopt after that.
  EXPECT_EQ(s.finish(), "Tell me more");
  EXPECT_EQ(s.finish(), std::nullopt);
}

TEST(SentenceSplitter, CutsAnEndlessRunAtASpaceBeforeItGrowsTooLong) {
  std::string words;
  while (words.size() < 1000) words += "word ";
  const auto out = split({words});
  ASSERT_GT(out.size(), 3u);
  std::string joined;
  for (const auto& s : out) {
    EXPECT_LE(s.size(), SentenceSplitter::kMaxSentenceBytes);
    EXPECT_EQ(s.back(), 'd');  // never cut inside a word
    joined += s + " ";
  }
  // The cuts fall exactly on spaces, so rejoining with one space after each output reproduces the
  // input, which itself ends in a space.
  EXPECT_EQ(joined, words);
}

TEST(SpeakableText, SimplifiesWhatFliteCannotRead) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"It\xE2\x80\x99s \xE2\x80\x9C"
       "fine\xE2\x80\x9D",
       "It's \"fine\""},
      {"Wait\xE2\x80\xA6 now\xE2\x80\x94please", "Wait... now, please"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80 ok", "caf  ok"},
      {"tab\there\nnew", "tab here new"},
  };
  // Typographic quotes and ellipsis map to ASCII, a dash becomes a comma and a space, characters
  // with no mapping are removed, and tabs and newlines become spaces.
  for (const auto& [in, want] : cases) EXPECT_EQ(speakable_text(in), want) << in;
}

}  // namespace
}  // namespace velmora::engine
