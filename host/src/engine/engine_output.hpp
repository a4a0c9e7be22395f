// Turning the engine's output into log lines, and the bounded ring that keeps them.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace velmora::host::engine {

inline constexpr std::size_t kLogLines = 400;
inline constexpr std::size_t kReadBufferBytes = 8 * 1024;
// A longer run of bytes without a line feed is cut into lines of at most this size, so
// output without line feeds cannot grow the host's memory.
inline constexpr std::size_t kMaxLineBytes = 4 * 1024;

// Splits a byte stream into lines at line feeds, dropping the feed and a carriage return just
// before it. The first line that is not UTF-8 ends the stream: it and everything after it
// is dropped.
class LineSplitter {
 public:
  using Sink = std::function<void(std::string)>;
  explicit LineSplitter(std::size_t max_line = kMaxLineBytes) : max_line_(max_line) {}

  // Returns false once the stream has ended on a line that is not UTF-8.
  bool feed(std::string_view bytes, const Sink& sink);
  // End of stream: an unterminated last line is a line too.
  void finish(const Sink& sink);
  bool ended() const { return ended_; }

 private:
  void emit(std::string line, const Sink& sink);

  std::size_t max_line_;
  std::string pending_;
  bool ended_ = false;
};

// The last `capacity` lines, oldest first.
class LogRing {
 public:
  explicit LogRing(std::size_t capacity = kLogLines) : capacity_(capacity) {}
  void append(std::string line);
  void clear() { lines_.clear(); }
  std::size_t size() const { return lines_.size(); }
  // Joined with '\n'; "" when empty.
  std::string joined() const;

 private:
  std::size_t capacity_;
  std::deque<std::string> lines_;
};

// The last `count` lines of lines joined with '\n' (all of them when there are fewer).
std::string last_lines(std::string_view joined, std::size_t count);

}  // namespace velmora::host::engine
