// The scripted interviewer and the scorer on their own: the rules that decide each reply,
// and the scorer's sensitivity to what was said.
#include <gtest/gtest.h>

#include "interviewer/script.hpp"
#include "places/places.hpp"
#include "scoring/scorer.hpp"

namespace velmora::service::interviewer {
namespace {

using nlohmann::json;

// Each row pairs a role kind and title with the middle sentence the greeting must contain. The
// text around it is fixed and uses the persona and company passed in. HIRING with a title names
// "the <title> role" and without one says "this role". EXIT uses its title bare, RESEARCH without
// a title drops the "about" clause, and ADMISSIONS says "admissions interview for". An unknown
// kind falls back to the untitled hiring wording.
TEST(Greeting, FollowsTheKindAndWhetherATitleIsSet) {
  const struct {
    const char* kind;
    const char* title;
    const char* middle;
  } cases[] = {
      {"HIRING", "Data Analyst",
       "This is a 15-minute conversation about the Data Analyst role at Acme."},
      {"HIRING", "", "This is a 15-minute conversation about this role at Acme."},
      {"EXIT", "Leavers 2026", "This is a 15-minute conversation about Leavers 2026 at Acme."},
      {"RESEARCH", "", "This is a 15-minute conversation at Acme."},
      {"ADMISSIONS", "MBA 2027", "This is a 15-minute admissions interview for MBA 2027 at Acme."},
      {"NOT_A_KIND", "", "This is a 15-minute conversation about this role at Acme."},
  };
  for (const auto& c : cases) {
    // The durationMin of 15 is what appears as "15-minute" in every expected sentence.
    const json role = {{"kind", c.kind}, {"title", c.title}, {"durationMin", 15}};
    // The kind is streamed into the failure message so a failing row can be told apart.
    EXPECT_EQ(greeting(role, "Claire", "Acme"),
              std::string("Hi, I'm Claire. Thanks for making time today. ") + c.middle +
                  " You can ask me to repeat anything.")
        << c.kind;
  }
}

// There are two paths. A role with its own questions list is asked those, in order; a role without
// one gets five questions drawn from the rubric for its kind.
TEST(Questions, MustAskFirstElseAboutFiveFromTheRubric) {
  const json with = {
      {"questions", json::array({{{"id", "a"}, {"text", "First?"}},
                                 {{"id", "b"}, {"text", "  "}},
                                 {{"id", "c"}, {"text", "Second?"}, {"followUp", false}}})}};
  // Of the three entries, "b" holds only spaces and is dropped. So "c" lands at index 1, carrying
  // its followUp false as follow_up.
  const auto asked = questions_for(with);
  ASSERT_EQ(asked.size(), 2u);  // blank questions are skipped
  EXPECT_EQ(asked[1].text, "Second?");
  EXPECT_FALSE(asked[1].follow_up);

  // There is no questions array here, so the EXIT rubric supplies the five. The second is tied to
  // the reasons-for-leaving measure in both its measures tag and its wording.
  const auto drawn = questions_for({{"kind", "EXIT"}});
  ASSERT_EQ(drawn.size(), 5u);
  EXPECT_EQ(drawn[1].measures, "reasons-for-leaving");
  EXPECT_NE(drawn[1].text.find("reasons for leaving"), std::string::npos);
}

// The role, state and remaining time are fixture members, so a test can change the role or the
// time left between sends while the interview state carries across calls.
class Script : public ::testing::Test {
 protected:
  // Candidate questions are answered from these description sentences. The two listed questions
  // are the whole interview.
  json role = {{"kind", "HIRING"},
               {"title", "Driver"},
               {"durationMin", 10},
               {"description",
                "You will drive a refrigerated van between Ogun farms and Lagos shops. The shift "
                "starts at five in the morning. Drivers are paid every two weeks."},
               {"questions", json::array({{{"id", "q1"}, {"text", "Tell me about your driving."}},
                                          {{"id", "q2"}, {"text", "How do you plan a route?"}}})}};
  // This starts empty; respond fills it, and question_number and is_closed read it back.
  json state = json::object();
  // Seconds left, passed in the Context on each send; 600 matches the 10-minute role.
  int remaining = 600;

  // A new Context is built on every call from the current members, so a change to remaining takes
  // effect on the next send.
  Reply send(const std::string& content) {
    const Context ctx{role,      "Harbour", "We move fresh produce.", "Amara", "Goodbye now.",
                      remaining, {}};
    return respond(state, ctx, parse_message(content));
  }
};

TEST_F(Script, RecognisesRepeatsQuestionsAndAnswers) {
  send(kStartMarker);
  const struct {
    const char* said;
    const char* expect;  // a part of the reply
  } cases[] = {
      {"Sorry, could you repeat that?", "The question was: Tell me about your driving."},
      {"what do you mean", "The question was:"},
      {"What time does the shift start?", "The shift starts at five in the morning."},
      {"how are drivers paid", "Drivers are paid every two weeks."},
      {"can i ask when the shift starts", "The shift starts at five in the morning."},
      {"Is there a company car for the weekend?", "I don't have that detail here"},
  };
  // A repeat request returns the current question text, and a question about the role returns the
  // matching description sentence, or a fallback when none matches. In every case r.question is -1
  // and the question number stays at 1 of 2, so nothing advanced.
  for (const auto& c : cases) {
    const auto r = send(c.said);
    EXPECT_NE(r.text.find(c.expect), std::string::npos) << c.said << " -> " << r.text;
    EXPECT_EQ(r.question, -1) << c.said;
    EXPECT_EQ(question_number(state, 2), 1) << c.said;
  }
  // An answer that starts like a question but speaks of the candidate is an answer.
  const auto r = send("When I was at my last job I drove a van.");
  // Question 0 ties the reply to the first question. The short answer earns its one follow-up,
  // asking for a specific example.
  EXPECT_EQ(r.question, 0);
  EXPECT_NE(r.text.find("specific example"), std::string::npos) << r.text;
}

// A thin answer gets one follow-up, and a second thin answer moves on anyway. The reply then
// introduces the final question as the last one, because there are only two.
TEST_F(Script, FollowsUpOnceThenMovesOnAndClosesWhenTimeRunsOut) {
  send(kStartMarker);
  auto r = send("I drive well.");
  EXPECT_NE(r.text.find("specific example"), std::string::npos);
  r = send("Still short.");  // no second follow-up
  EXPECT_NE(r.text.find("One last question. How do you plan a route?"), std::string::npos)
      << r.text;
  // Only 30 seconds are left before the last question is answered.
  remaining = 30;
  r = send("I look at the map.");
  EXPECT_FALSE(r.closed);  // a thin answer still gets its follow-up
  r = send("I check traffic first.");
  // The reply to the last question's follow-up ends the script. The text is a fixed thanks
  // followed by the Context's goodbye text.
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(r.text, "Thank you. That's all my questions. Goodbye now.");
  EXPECT_TRUE(is_closed(state));
  // After closing, the question number stays at 2 of 2.
  EXPECT_EQ(question_number(state, 2), 2);
  // Once the interview is closed, even a new start marker gets only the goodbye text.
  EXPECT_EQ(send(kStartMarker).text, "Goodbye now.");
}

// There are three questions and 45 seconds left. A long, detailed answer to the first closes the
// interview with an out-of-time reply instead of going on.
TEST_F(Script, WrapsUpEarlyWhenUnderAMinuteIsLeft) {
  // The third question ensures the close comes from the clock, not from running out of questions.
  role["questions"].push_back({{"id", "q3"}, {"text", "Anything else?"}});
  send(kStartMarker);
  remaining = 45;
  const auto r = send(std::string(30, 'x') + " " +
                      "I have driven vans for six years across Lagos and Ogun without a single "
                      "accident and I know every market road between Sagamu and Mile 12 by heart.");
  EXPECT_TRUE(r.closed);
  EXPECT_NE(r.text.find("We're out of time"), std::string::npos) << r.text;
}

// Leading markers are taken off in order: TYPED sets the kind, and each FILE marker adds its id in
// sequence. The remaining text is trimmed. Surrounding spaces don't hide the start marker, and
// text with no marker is spoken.
TEST(Markers, TypedTextAndFilesAreTakenApart) {
  auto m = parse_message("[[TYPED]][[FILE:att_1]][[FILE:att_2]] my CV");
  EXPECT_EQ(m.kind, Message::Kind::typed);
  EXPECT_EQ(m.file_ids, (std::vector<std::string>{"att_1", "att_2"}));
  EXPECT_EQ(m.text, "my CV");
  m = parse_message("  [[VELMORA:START]] ");
  EXPECT_EQ(m.kind, Message::Kind::start);
  m = parse_message("plain speech");
  EXPECT_EQ(m.kind, Message::Kind::spoken);
  EXPECT_EQ(m.text, "plain speech");
}

// Each candidate line carries q 0 or 1, so each answer is scored against its own question of the
// HIRING rubric.
TEST(Scorer, MoreSpecificAnswersScoreHigherAndTooLittleIsFlagged) {
  const json role = {{"kind", "HIRING"},
                     {"questions", json::array({{{"id", "a"}, {"text", "One?"}},
                                                {{"id", "b"}, {"text", "Two?"}}})}};
  const auto transcript = [](const std::string& a, const std::string& b) {
    return json::array({{{"t", 5}, {"speaker", "candidate"}, {"text", a}, {"q", 0}},
                        {{"t", 40}, {"speaker", "candidate"}, {"text", b}, {"q", 1}}});
  };
  // Two one-line answers are flagged insufficient, with every competency at 1. The overall comes
  // out at 2.0 even so.
  const auto thin = scoring::score(role, transcript("Yes.", "I think so."));
  EXPECT_TRUE(thin["insufficient"]);
  for (const auto& c : thin["competencies"]) EXPECT_EQ(c["score"], 1);
  EXPECT_DOUBLE_EQ(thin["overall"].get<double>(), 2.0);

  // This answer has a team size, a percentage, a year, counts, and the phrases "for example",
  // "because" and "as a result". The test expects such detail to lift the overall above 8.
  const std::string rich =
      "I led a team of 6 engineers and we reduced failed payments by 40 percent in 2024. For "
      "example, I built a retry queue because card networks dropped requests at peak time, and "
      "as a result refunds fell from 300 to 90 a week.";
  const auto strong = scoring::score(role, transcript(rich, rich + " I also trained two juniors."));
  EXPECT_FALSE(strong["insufficient"]);
  EXPECT_GT(strong["overall"].get<double>(), 8.0);
  EXPECT_FALSE(strong["strengths"].empty());
  for (const auto& c : strong["competencies"]) {
    // Every evidence quote must occur in one of the two answers. The EXPECT_NE against true reads
    // as "not absent from both".
    for (const auto& e : c["evidence"]) {
      EXPECT_NE(
          rich.find(e["quote"].get<std::string>()) == std::string::npos &&
              std::string(" I also trained two juniors.").find(e["quote"].get<std::string>()) ==
                  std::string::npos,
          true)
          << e["quote"];
    }
  }
}

// locate returns the nearest known town's country and state within range. A point in open ocean,
// or at latitude 95, gets nothing.
TEST(Places, TheNearestTownWithinRangeGivesStateAndCountry) {
  const struct {
    double lat, lon;
    const char* country;  // nullptr: unknown
    // This is empty when the place has no state code, as for the GB point.
    const char* state;
  } cases[] = {
      {6.52, 3.38, "NG", "NG-LA"}, {7.15, 3.36, "NG", "NG-OG"}, {5.56, -0.20, "GH", "GH-AA"},
      {51.5, -0.1, "GB", ""},      {0.0, -30.0, nullptr, ""},   {95.0, 0.0, nullptr, ""},
  };
  for (const auto& c : cases) {
    const auto p = places::locate(c.lat, c.lon);
    if (c.country == nullptr) {
      EXPECT_FALSE(p.has_value()) << c.lat;
      continue;
    }
    ASSERT_TRUE(p.has_value()) << c.lat;
    EXPECT_EQ(p->country, c.country);
    EXPECT_EQ(p->state, c.state);
  }
  // The include list admits only the NG-LA state in NG, but any place in GH because its states
  // list is empty. The exclude rule is the same list with the mode flipped.
  const json include = {{"mode", "include"},
                        {"places", json::array({{{"country", "NG"}, {"states", {"NG-LA"}}},
                                                {{"country", "GH"}, {"states", json::array()}}})}};
  json exclude = include;
  exclude["mode"] = "exclude";
  const places::Place lagos{"NG", "NG-LA", ""}, kano{"NG", "NG-KN", ""}, accra{"GH", "GH-AA", ""},
      london{"GB", "", ""};
  // Include admits lagos and accra and rejects kano, which is in NG but not a listed state.
  // Exclude rejects lagos and admits london. A null rule admits everything.
  EXPECT_TRUE(places::allowed(include, lagos));
  EXPECT_FALSE(places::allowed(include, kano));
  EXPECT_TRUE(places::allowed(include, accra));
  EXPECT_FALSE(places::allowed(exclude, lagos));
  EXPECT_TRUE(places::allowed(exclude, london));
  EXPECT_TRUE(places::allowed(nullptr, kano));
}

}  // namespace
}  // namespace velmora::service::interviewer
