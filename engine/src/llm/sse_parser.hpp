#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::engine {

// Server-sent events, as far as a chat stream uses them: "data:" lines (several join with
// "\n") make one event, a blank line dispatches it; comments and other fields are skipped.
// Bytes may arrive cut anywhere, including inside a line or between "\r" and "\n".
class SseParser {
 public:
  // The data of every event completed by these bytes.
  std::vector<std::string> feed(std::string_view bytes);
  // At the end of the stream: an event whose closing blank line never came.
  std::vector<std::string> finish();

 private:
  void take_line(std::string_view line, std::vector<std::string>& out);
  std::string line_;
  std::string data_;
  bool has_data_ = false;
  bool after_cr_ = false;
};

}  // namespace velmora::engine
