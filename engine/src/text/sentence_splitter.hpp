#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::engine {

// Cuts streamed reply text into sentences as soon as each is complete, so the first one can be
// spoken before the rest of the reply exists. A terminator (. ! ? or an ellipsis, with any
// closing quotes or brackets) ends a sentence only once the whitespace after it has arrived, so
// "3.5" or "e.g." split across two chunks is not cut. Line breaks end a sentence too, and a run
// without any terminator is cut at a space once it grows too long to wait for.
class SentenceSplitter {
 public:
  static constexpr std::size_t kMaxSentenceBytes = 300;

  // Sentences completed by this chunk, trimmed, in order.
  std::vector<std::string> feed(std::string_view chunk);

  // What is left at the end of the reply, when it holds more than whitespace.
  std::optional<std::string> finish();

 private:
  std::string pending_;
};

}  // namespace velmora::engine
