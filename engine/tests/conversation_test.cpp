/*
 * Checks how Conversation revises an assistant reply after its playback was interrupted.
 * add_assistant returns a handle to the reply. revise_reply replaces the reply's text with what
 * was heard, or removes it when nothing was. A revision takes effect only while that reply is
 * still the newest message.
 */
#include "session/conversation.hpp"

#include <gtest/gtest.h>

namespace velmora::engine {
namespace {

// Flattens messages into role:content strings so a whole history is compared in one assertion.
std::vector<std::string> contents(const Conversation& c) {
  std::vector<std::string> out;
  for (const auto& m : c.messages()) out.push_back(m.role + ":" + m.content);
  return out;
}

TEST(Conversation, AnInterruptedReplyKeepsOnlyWhatWasHeard) {
  Conversation c;
  c.add_user("[[VELMORA:START]]");
  const auto reply = c.add_assistant("Hello. Tell me about you. Take your time.");
  ASSERT_TRUE(reply.has_value());
  c.revise_reply(*reply, "Hello. Tell me about you.");
  EXPECT_EQ(contents(c), (std::vector<std::string>{"user:[[VELMORA:START]]",
                                                   "assistant:Hello. Tell me about you."}));

  // Nothing heard: the reply is not part of the conversation at all.
  c.revise_reply(*reply, "");
  EXPECT_EQ(contents(c), std::vector<std::string>{"user:[[VELMORA:START]]"});
}

TEST(Conversation, OnlyTheNewestReplyCanBeRevised) {
  Conversation c;
  c.add_user("[[VELMORA:START]]");
  const auto reply = c.add_assistant("First question?");
  c.add_user("[[TYPED]] my answer");
  c.revise_reply(*reply, "");  // a late interruption must not rewrite history
  EXPECT_EQ(contents(c),
            (std::vector<std::string>{"user:[[VELMORA:START]]", "assistant:First question?",
                                      "user:[[TYPED]] my answer"}));
  // An empty assistant reply is not stored and yields no handle, leaving the three messages above.
  EXPECT_FALSE(c.add_assistant("").has_value());
  EXPECT_EQ(c.messages().size(), 3u);
}

}  // namespace
}  // namespace velmora::engine
