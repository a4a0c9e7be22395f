/*
 * Splits engine output into lines and keeps the latest ones. feed buffers bytes, emits each
 * complete line and cuts overlong runs; emit strips a trailing carriage return and ends the stream
 * on invalid UTF-8. LogRing drops its oldest line past capacity.
 */
#include "engine/engine_output.hpp"

#include <utility>

#include "app/utf8.hpp"

namespace velmora::host::engine {

void LineSplitter::emit(std::string line, const Sink& sink) {
  if (ended_) return;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!is_valid_utf8(line)) {
    ended_ = true;
    pending_.clear();
    return;
  }
  sink(std::move(line));
}

bool LineSplitter::feed(std::string_view bytes, const Sink& sink) {
  while (!ended_ && !bytes.empty()) {
    const auto lf = bytes.find('\n');
    const bool complete = lf != std::string_view::npos;
    pending_.append(bytes.substr(0, complete ? lf : bytes.size()));
    bytes.remove_prefix(complete ? lf + 1 : bytes.size());
    while (!ended_ && pending_.size() > max_line_) {
      // Cut at a character boundary (a UTF-8 sequence is at most four bytes) and keep a
      // carriage return with the rest, where it may still precede a line feed.
      std::size_t cut = max_line_;
      // With max_line 4096, if byte 4096 is a UTF-8 continuation byte, the cut steps back up to
      // three bytes to the lead byte, so that character moves whole into the next piece.
      for (int back = 0;
           back < 3 && cut > 0 && (static_cast<unsigned char>(pending_[cut]) & 0xC0) == 0x80;
           ++back) {
        --cut;
      }
      if (cut > 1 && pending_[cut - 1] == '\r') --cut;
      // A cut stepped back to zero falls back to max_line_, so each pass still removes bytes.
      if (cut == 0) cut = max_line_;
      std::string head = pending_.substr(0, cut);
      pending_.erase(0, cut);
      emit(std::move(head), sink);
    }
    if (complete && !ended_) emit(std::exchange(pending_, {}), sink);
  }
  return !ended_;
}

void LineSplitter::finish(const Sink& sink) {
  if (!pending_.empty()) emit(std::exchange(pending_, {}), sink);
}

void LogRing::append(std::string line) {
  lines_.push_back(std::move(line));
  while (lines_.size() > capacity_) lines_.pop_front();
}

std::string LogRing::joined() const {
  std::string out;
  for (const auto& line : lines_) {
    if (&line != &lines_.front()) out += '\n';
    out += line;
  }
  return out;
}

std::string last_lines(std::string_view joined, std::size_t count) {
  if (count == 0) return {};
  std::size_t from = joined.size();
  for (std::size_t n = 0; n < count; ++n) {
    // From the end, each step finds the previous '\n'; with count 2 on "a\nb\nc" it stops at index
    // 1 and returns "b\nc".
    const std::size_t at = from == 0 ? std::string_view::npos : joined.rfind('\n', from - 1);
    if (at == std::string_view::npos) return std::string(joined);
    from = at;
  }
  return std::string(joined.substr(from + 1));
}

}  // namespace velmora::host::engine
