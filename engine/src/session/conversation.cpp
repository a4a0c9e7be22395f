/*
 * Keeps the chat history in order, appending candidate and interviewer turns and letting the
 * newest interviewer turn be trimmed to what was heard or removed.
 */
#include "session/conversation.hpp"

namespace velmora::engine {

void Conversation::add_user(std::string text) {
  messages_.push_back({"user", std::move(text)});
}

std::optional<std::size_t> Conversation::add_assistant(std::string text) {
  if (text.empty()) return std::nullopt;
  messages_.push_back({"assistant", std::move(text)});
  return messages_.size() - 1;
}

void Conversation::revise_reply(std::size_t index, std::string heard) {
  // A later user turn makes index + 1 differ from size, which leaves the reply untouched.
  if (index + 1 != messages_.size() || messages_[index].role != "assistant") return;
  if (heard.empty()) {
    messages_.pop_back();
  } else {
    messages_[index].content = std::move(heard);
  }
}

}  // namespace velmora::engine
