// Which strings are links, which argument is the link, and what accepting one does.
#include "links/deep_link.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"

namespace velmora::host::links {
namespace {

TEST(DeepLink, AcceptRule) {
  const std::pair<std::string, bool> cases[] = {
      {"velmora://join?code=ABCD-EFGH", true},
      {"velmora://", true},  // exactly ten bytes
      {"velmora:/", false},
      {"velmora:x", false},
      {"VELMORA://join", false},
      {"Velmora://join", false},
      {"https://velmora.app/join", false},
      {" velmora://join", false},
      {"", false},
      {"velmora://bad\xff", false},  // the page gets it as text
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(is_deep_link(text), ok) << text;
}

TEST(DeepLink, TheFirstArgumentOfTheSchemeIsTheLink) {
  using Args = std::vector<std::string>;
  const std::pair<Args, std::optional<std::string>> cases[] = {
      {{}, std::nullopt},
      {{"--automation"}, std::nullopt},
      {{"--automation", "velmora://a?1", "velmora://b?2"}, "velmora://a?1"},
      {{"/tmp/file.txt", "velmora://practice?run=7"}, "velmora://practice?run=7"},
      // The first link of the scheme is the one handed over, even when accepting drops it.
      {{"VELMORA://a", "velmora://b"}, "VELMORA://a"},
      {{"velmorax://a", "https://x"}, std::nullopt},
  };
  for (const auto& [args, link] : cases) EXPECT_EQ(first_link_argument(args), link);
}

class Accepting : public ::testing::Test {
 protected:
  // An empty `EngineHandle` is enough because accepting a link never touches the engine.
  Accepting() : state_(EngineHandle{}), context_{state_, window_, events_} {}
  AppState state_;
  fakes::RecordingWindow window_;
  fakes::RecordingEvents events_;
  LinkContext context_;
};

TEST_F(Accepting, ALinkIsKeptBroughtToFrontAndAnnounced) {
  // One accept stores the link as pending, brings the window to the front once and emits one
  // "deep-link" event carrying the link.
  EXPECT_TRUE(accept_link("velmora://join?code=ABCD-EFGH", context_));
  EXPECT_EQ(state_.pending_link.get(), "velmora://join?code=ABCD-EFGH");
  EXPECT_EQ(window_.fronted, 1);
  ASSERT_EQ(events_.sent.size(), 1u);
  EXPECT_EQ(events_.sent[0].first, "deep-link");
  EXPECT_EQ(events_.sent[0].second, "velmora://join?code=ABCD-EFGH");
}

TEST_F(Accepting, TwoQuickLinksLeaveOnlyTheSecondPendingAndOthersAreDropped) {
  accept_link("velmora://join?code=AAAA-AAAA", context_);
  accept_link("velmora://practice?run=2", context_);
  // Rejected links return false and neither replace the pending link, bring the window forward nor
  // emit an event.
  EXPECT_FALSE(accept_link("VELMORA://join?code=CCCC-CCCC", context_));
  EXPECT_FALSE(accept_link("mailto:someone@example.com", context_));
  // A later accepted link overwrites the earlier pending one.
  EXPECT_EQ(state_.pending_link.get(), "velmora://practice?run=2");
  EXPECT_EQ(events_.sent.size(), 2u);
  EXPECT_EQ(window_.fronted, 2);
}

TEST_F(Accepting, WithoutAWindowTheLinkIsStillKeptAndAnnounced) {
  // With no window to raise, the link is still stored and announced.
  window_.exists = false;
  EXPECT_TRUE(accept_link("velmora://auth?code=1", context_));
  EXPECT_EQ(state_.pending_link.get(), "velmora://auth?code=1");
  EXPECT_EQ(events_.sent.size(), 1u);
}

}  // namespace
}  // namespace velmora::host::links
