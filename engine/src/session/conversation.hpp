#pragma once

#include <optional>
#include <string>
#include <vector>

#include "llm/chat_client.hpp"

namespace velmora::engine {

// The conversation so far, as the chat endpoint is sent it: the candidate's turns exactly as
// received (markers and recognised speech), the interviewer's turns as they were spoken. Not
// thread-safe; the session guards it.
class Conversation {
 public:
  void add_user(std::string text);
  // Answers the index of the new message; nothing is added (nullopt) for empty text.
  std::optional<std::size_t> add_assistant(std::string text);
  // After an interruption only the heard part of a reply counts. Acts only while the reply at
  // `index` is still the newest message; nothing heard removes it.
  void revise_reply(std::size_t index, std::string heard);

  const std::vector<ChatMessage>& messages() const { return messages_; }

 private:
  std::vector<ChatMessage> messages_;
};

}  // namespace velmora::engine
