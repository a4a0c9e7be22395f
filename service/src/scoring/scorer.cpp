/*
 * Scores an interview transcript against a role's rubric with fixed word and phrase counts, so the
 * same inputs always give the same record. score first gathers the candidate answers that carry a
 * question index. For each competency it then picks the answers to the questions that measure it
 * and turns their word and specifics counts into a 1–5 score. It ranks their sentences to quote as
 * evidence and writes a rationale. The competency scores then feed the overall mark, the strengths
 * and concerns and the summary.
 */
#include "scoring/scorer.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "interviewer/script.hpp"
#include "roles/catalogue.hpp"
#include "text/words.hpp"

namespace velmora::service::scoring {
namespace {

using nlohmann::json;

// Returns an empty string for a missing key or a non-string value, so a malformed turn reads as
// empty instead of throwing.
std::string str(const json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

const char* const kSpecificPhrases[] = {
    "for example",  "for instance", "such as",     "because",     "so that",    "as a result",
    "which meant",  "result",       "outcome",     "percent",     "per cent",   "i led",
    "i built",      "i managed",    "i organised", "i organized", "i started",  "i improved",
    "i set up",     "i created",    "i handled",   "i designed",  "i trained",  "i reduced",
    "i increased",  "i delivered",  "i solved",    "i decided",   "we reduced", "we increased",
    "we delivered", "we built",     "we launched"};

// Every word containing a digit counts once, and every occurrence of every phrase counts once
// more. Phrases are matched on the normalised text padded with spaces, so only whole words match.
// A phrase nested in another counts for both, e.g. normalised "as a result" counts 2 (itself and
// "result"). The search restarts one past each match, so a shared space lets "because because"
// count 2.
int specifics(const std::string& text) {
  const std::string n = text::normalise(text);
  int count = 0;
  for (const auto& w : text::words(text)) {
    if (std::any_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; })) ++count;
  }
  for (const char* p : kSpecificPhrases) {
    // Count each occurrence, so two examples weigh more than one.
    const std::string padded = " " + n + " ";
    const std::string needle = " " + std::string(p) + " ";
    for (auto pos = padded.find(needle); pos != std::string::npos;
         pos = padded.find(needle, pos + 1)) {
      ++count;
    }
  }
  return count;
}

// One candidate answer: its transcript time t, its text and the index of the question it answers.
struct Answer {
  double t;
  std::string text;
  int question;
};

// Scores 2 to 5 have their own wording; 1 and any other value get the fallback.
const char* verdict(int score) {
  switch (score) {
    case 5:
      return "Detailed and specific throughout.";
    case 4:
      return "Specific, with room for a little more detail.";
    case 3:
      return "Some detail; more concrete examples would help.";
    case 2:
      return "Brief, with few specifics.";
    default:
      return "Too little to judge this area.";
  }
}

}  // namespace

// Counts every candidate turn with at least one word, whether or not it has a question index;
// score also needs q >= 0.
int answered(const json& transcript) {
  int n = 0;
  for (const auto& turn : transcript) {
    if (str(turn, "speaker") == "candidate" && text::word_count(str(turn, "text")) > 0) ++n;
  }
  return n;
}

json score(const json& role, const json& transcript) {
  const auto questions = interviewer::questions_for(role);
  // The role's competencies are used when they form a non-empty array; otherwise the default
  // rubric for its kind is used.
  json rubric = role.contains("competencies") && role["competencies"].is_array() &&
                        !role["competencies"].empty()
                    ? role["competencies"]
                    : roles::default_rubric(str(role, "kind"));

  std::vector<Answer> answers;
  std::size_t total_words = 0;
  std::set<int> questions_answered;
  // Keeps candidate turns that have a question index of 0 or more and some words.
  // questions_answered is a set, so two answers to one question count as one question.
  for (const auto& turn : transcript) {
    if (str(turn, "speaker") != "candidate") continue;
    const std::string t = str(turn, "text");
    const int q = turn.value("q", -1);
    if (q < 0 || text::word_count(t) == 0) continue;
    answers.push_back({turn.value("t", 0.0), t, q});
    total_words += text::word_count(t);
    questions_answered.insert(q);
  }

  json competencies = json::array();
  double weighted = 0;
  double weights = 0;
  struct Ranked {
    std::string name;
    int score;
  };
  std::vector<Ranked> ranked;
  for (const auto& c : rubric) {
    const std::string id = str(c, "id");
    const std::string name = str(c, "name");
    // A missing or non-numeric weight is 0, which leaves the competency out of the weighted
    // average unless every weight is 0.
    const double weight =
        c.contains("weight") && c["weight"].is_number() ? c["weight"].get<double>() : 0;
    std::vector<const Answer*> relevant;
    for (const auto& a : answers) {
      const auto qi = static_cast<std::size_t>(a.question);
      // An answer counts when its question index is within the role's questions and that question
      // measures this id. When no answer matches, all answers are used, so an unmeasured
      // competency is judged on the whole interview.
      if (qi < questions.size() && questions[qi].measures == id) relevant.push_back(&a);
    }
    if (relevant.empty()) {
      for (const auto& a : answers) relevant.push_back(&a);
    }
    std::size_t words = 0;
    int spec = 0;
    for (const auto* a : relevant) {
      words += text::word_count(a->text);
      spec += specifics(a->text);
    }
    // Each threshold adds one point, e.g. 95 words with 3 specifics gives 1 + 1 + 1 + 1 + 0 = 4.
    int s = 1 + (words >= 30 ? 1 : 0) + (words >= 90 ? 1 : 0) + (spec >= 2 ? 1 : 0) +
            (spec >= 4 ? 1 : 0);
    s = std::clamp(s, 1, 5);

    // Evidence: whole sentences of these answers, most specific and on-topic first.
    const auto topic = text::content_words(name + " " + str(c, "description"));
    struct Candidate {
      double t;
      std::string quote;
      int rank;
      std::size_t order;
    };
    std::vector<Candidate> pool;
    for (const auto* a : relevant) {
      for (const auto& sentence : text::sentences(a->text)) {
        const auto wc = text::word_count(sentence);
        if (wc == 0) continue;
        int overlap = 0;
        for (const auto& w : text::content_words(sentence))
          overlap += static_cast<int>(topic.count(w));
        // Specifics weigh most, then topic words shared with the competency's name and
        // description, then length. A 12-word sentence with one specific and two topic words ranks
        // 3 + 4 + 2 + 1 = 10.
        const int rank = specifics(sentence) * 3 + overlap * 2 + (wc >= 6 ? 2 : 0) +
                         static_cast<int>(std::min<std::size_t>(wc, 30) / 10);
        pool.push_back({a->t, sentence, rank, pool.size()});
      }
    }
    // stable_sort keeps equal ranks in the order the sentences appeared, answer by answer.
    std::stable_sort(pool.begin(), pool.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rank > b.rank; });
    json evidence = json::array();
    std::set<std::string> used;
    for (const auto& p : pool) {
      if (evidence.size() >= 3) break;
      // At most three quotes are kept, and a sentence repeated word for word is quoted once.
      if (!used.insert(p.quote).second) continue;
      evidence.push_back({{"t", p.t}, {"quote", p.quote}});
    }

    std::string rationale =
        std::to_string(relevant.size()) + (relevant.size() == 1 ? " answer, " : " answers, ") +
        std::to_string(words) + (words == 1 ? " word, " : " words, ") + std::to_string(spec) +
        (spec == 1 ? " specific detail" : " specific details") +
        " (numbers, examples, actions, outcomes). " + verdict(s);
    competencies.push_back({{"id", id},
                            {"name", name},
                            {"weight", weight},
                            {"score", s},
                            {"rationale", rationale},
                            {"evidence", evidence},
                            {"tip", s <= 3 ? json("Answer with one real example: what you did, "
                                                  "with a number or an outcome.")
                                           : json(nullptr)}});
    weighted += weight * s;
    weights += weight;
    ranked.push_back({name, s});
  }
  if (weights <= 0) {
    // A rubric without weights counts every competency the same.
    weighted = 0;
    for (const auto& r : ranked) weighted += r.score;
    // The max with 1 keeps an empty rubric from dividing by zero; the overall is then 0.
    weights = static_cast<double>(std::max<std::size_t>(ranked.size(), 1));
  }
  // The average is scaled to ten and rounded to one decimal. With weights 2 and 1 and scores 4 and
  // 3: 11 / 3 = 3.67, times 20 = 73.3, rounded to 73, giving 7.3.
  const double overall = std::round(weighted / weights * 2.0 * 10.0) / 10.0;
  // insufficient only changes the summary; overall and every competency score are still reported.
  const bool insufficient = total_words < kInsufficientWords || questions_answered.size() < 2;

  json strengths = json::array();
  json concerns = json::array();
  // Scores of 4 or 5 are strengths and scores of 1 or 2 are concerns; a 3 appears in neither.
  for (const auto& r : ranked) {
    if (r.score >= 4) strengths.push_back(r.name + ": specific answers with real detail.");
    if (r.score <= 2) concerns.push_back(r.name + ": brief answers with few specifics.");
  }
  std::string summary;
  const std::string counts =
      std::to_string(answers.size()) + (answers.size() == 1 ? " answer" : " answers") + " to " +
      std::to_string(questions_answered.size()) + " of " + std::to_string(questions.size()) +
      " questions, " + std::to_string(total_words) + " words in all.";
  // With an empty rubric and enough said, neither branch runs and the summary stays empty.
  if (insufficient) {
    summary = "Too little was said to judge fairly: " + counts;
  } else if (!ranked.empty()) {
    auto best = ranked.front();
    auto worst = ranked.front();
    // Strict comparisons keep the earlier competency in rubric order on ties.
    for (const auto& r : ranked) {
      if (r.score > best.score) best = r;
      if (r.score < worst.score) worst = r;
    }
    summary = counts + " Strongest on " + best.name + " (" + std::to_string(best.score) + "/5)";
    summary += best.score > worst.score
                   ? ", weakest on " + worst.name + " (" + std::to_string(worst.score) + "/5)."
                   : ", with every area at the same level.";
  }
  return {{"overall", overall},     {"insufficient", insufficient}, {"summary", summary},
          {"strengths", strengths}, {"concerns", concerns},         {"competencies", competencies}};
}

}  // namespace velmora::service::scoring
