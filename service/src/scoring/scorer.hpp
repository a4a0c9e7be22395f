#pragma once

#include <nlohmann/json.hpp>

// The scorer: a transparent heuristic over the candidate's answers, the same result for the
// same transcript every time.
//
// For each rubric competency it reads the answers to the questions that measure it (all
// answers when none does) and counts words and specifics (numbers, and phrases that mark an
// example, an action or an outcome). Score = 1, +1 from 30 words, +1 from 90 words, +1 from
// two specifics, +1 from four (so 1 to 5). Evidence: up to three sentences quoted exactly
// from those answers, the most specific and on-topic first. Overall = the weighted average
// of the competency scores times two (a 10-point scale), one decimal. `insufficient` when
// the candidate said fewer than 40 words or answered fewer than two questions.
namespace velmora::service::scoring {

inline constexpr std::size_t kInsufficientWords = 40;

// `role`: the role record (competencies, questions, passMark). `transcript`: turns with
// `t`, `speaker`, `text` and, for answers, `q` (the question's index). Answers the scoring
// record (overall, insufficient, summary, strengths, concerns, competencies with evidence
// and a tip).
nlohmann::json score(const nlohmann::json& role, const nlohmann::json& transcript);

// Number of candidate turns with words in them.
int answered(const nlohmann::json& transcript);

}  // namespace velmora::service::scoring
