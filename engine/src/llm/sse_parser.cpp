/*
 * Splits a byte stream into lines ending in \n, \r or \r\n, and gathers their data lines into
 * events that a blank line completes. line_, data_ and the CR flag persist between feed calls.
 */
#include "llm/sse_parser.hpp"

namespace velmora::engine {

void SseParser::take_line(std::string_view line, std::vector<std::string>& out) {
  if (line.empty()) {
    if (has_data_) out.push_back(std::move(data_));
    data_.clear();
    has_data_ = false;
    return;
  }
  if (line.front() == ':') return;  // comment / keep-alive
  const auto colon = line.find(':');
  const auto field = line.substr(0, colon);
  if (field != "data") return;
  std::string_view value =
      colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (has_data_) data_ += '\n';
  data_ += value;
  has_data_ = true;
}

std::vector<std::string> SseParser::feed(std::string_view bytes) {
  std::vector<std::string> out;
  for (char c : bytes) {
    if (c == '\n') {
      // A \n right after \r ends no line, because the \r already ended it, even when the \r came
      // in the previous call.
      if (!after_cr_) take_line(line_, out);
      line_.clear();
      after_cr_ = false;
    } else if (c == '\r') {
      take_line(line_, out);
      line_.clear();
      after_cr_ = true;
    } else {
      line_ += c;
      after_cr_ = false;
    }
  }
  return out;
}

std::vector<std::string> SseParser::finish() {
  std::vector<std::string> out;
  if (!line_.empty()) take_line(line_, out);
  line_.clear();
  // The empty line dispatches any data still gathered.
  take_line({}, out);
  return out;
}

}  // namespace velmora::engine
