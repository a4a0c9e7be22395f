#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The scripted interviewer. It is not a language model: every reply follows from the role,
// the interviewer's state and the candidate's latest message by the rules below, so the
// same conversation always gets the same replies.
//
// - The start marker opens with the greeting for the role's kind and the first question;
//   after a reconnect (the state has begun) it welcomes the candidate back and repeats the
//   current question.
// - Must-ask questions are asked in order; without any, an opener and one question per
//   rubric competency (about five).
// - An answer under kThinWords words to a question that allows a follow-up gets one.
// - "Could you repeat that", "what do you mean" and the like repeat the current question
//   in plain words (with what it is meant to bring out, when it measures a competency).
// - A question from the candidate is answered with the most relevant sentences of the
//   role's description and the organisation's about text, then the current question
//   follows.
// - Shared files are acknowledged by name; a substantial note with them counts as an answer.
// - With no questions left, or under a minute left on the clock, it closes with the
//   organisation's closing message and the state is closed (the session then says
//   `closing`).
namespace velmora::service::interviewer {

inline constexpr std::size_t kThinWords = 25;
inline constexpr int kWrapUpSeconds = 60;
inline constexpr const char* kStartMarker = "[[VELMORA:START]]";
inline constexpr const char* kTypedMarker = "[[TYPED]]";

struct Question {
  std::string id;
  std::string text;
  bool follow_up = true;
  std::string measures;  // competency id, or empty for any
};

// The questions of a role: its must-ask list, or questions drawn from its rubric.
std::vector<Question> questions_for(const nlohmann::json& role);

// A candidate message as the engine sends it.
struct Message {
  enum class Kind { start, spoken, typed } kind = Kind::spoken;
  std::vector<std::string> file_ids;  // [[FILE:id]] markers, in order
  std::string text;                   // the words, markers removed, trimmed
};
Message parse_message(const std::string& content);

struct Context {
  const nlohmann::json& role;   // the role record (title, kind, durationMin, description…)
  std::string company;          // organisation name
  std::string about;            // organisation's about text
  std::string persona;          // interviewer's name
  std::string closing_message;  // said last
  int remaining_sec = 0;        // on the interview clock
  std::vector<std::string> file_names;  // names of the message's files, in order
};

struct Reply {
  std::string text;
  // What the candidate's message was to the script: an answer to the question at
  // `question` (an index), or -1 (start, a request to repeat, their own question, files only).
  int question = -1;
  bool closed = false;  // the interviewer has closed the interview
};

// The opening line for the role's kind, as the role editor previews it.
std::string greeting(const nlohmann::json& role, const std::string& persona,
                     const std::string& company);

// Advances `state` (the session's interviewer state, {} at first) by one message.
Reply respond(nlohmann::json& state, const Context& ctx, const Message& message);

// 1-based number of the question being asked (0 before the first; the total once closed).
int question_number(const nlohmann::json& state, std::size_t total);
bool is_closed(const nlohmann::json& state);

}  // namespace velmora::service::interviewer
