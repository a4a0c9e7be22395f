/*
 * Drives the scripted interviewer one candidate message at a time. parse_message turns raw content
 * into the Message that respond() takes. respond() rebuilds the question list from the role on
 * each call and reads progress from the session's state JSON through State. It then sorts the
 * message into one of six cases: start marker, files only, empty, a request to repeat, the
 * candidate's own question, or an answer. It writes State back before returning the reply. The
 * classifiers match fixed phrase lists against text normalised by the text helpers. Candidate
 * questions are answered from role and organisation sentences ranked by shared content words.
 */
#include "interviewer/script.hpp"

#include <algorithm>
#include <map>

#include "http/json_body.hpp"
#include "roles/catalogue.hpp"
#include "text/words.hpp"

namespace velmora::service::interviewer {
namespace {

using nlohmann::json;

// Yields an empty string when the key is missing or holds a non-string, so callers treat absent
// and mistyped fields alike.
std::string str(const json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// Only an ASCII capital in the first byte changes: "Problem solving" becomes "problem solving"; a
// leading non-ASCII letter is left as it is.
std::string lower_first(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// The next search starts after the inserted text, so a replacement that itself contains `from` is
// not replaced again; "{name} {name}" gets two substitutions.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
  return s;
}

// Matched with text::has_phrase against the normalised message, so each phrase must be spelled the
// way text::normalise leaves words, as in "didnt" without an apostrophe.
const char* const kRepeatPhrases[] = {"repeat",
                                      "say that again",
                                      "say it again",
                                      "what do you mean",
                                      "what does that mean",
                                      "didnt understand",
                                      "dont understand",
                                      "didnt catch",
                                      "didnt get that",
                                      "pardon",
                                      "come again",
                                      "rephrase",
                                      "what was the question",
                                      "whats the question",
                                      "what is the question",
                                      "clarify the question"};

bool asks_to_repeat(const std::string& text) {
  const std::string n = text::normalise(text);
  // Messages over 12 words count as answers even if they contain a phrase such as "pardon", so a
  // long answer is not mistaken for a request to repeat.
  if (text::word_count(n) > 12) return false;
  for (const char* p : kRepeatPhrases) {
    if (text::has_phrase(n, p)) return true;
  }
  return false;
}

const char* const kAskingPhrases[] = {"can i ask",       "may i ask",     "could i ask",
                                      "i wanted to ask", "i want to ask", "i have a question"};
const char* const kQuestionStarts[] = {"what", "how",   "who",          "when",          "where",
                                       "why",  "is",    "are",          "does",          "do",
                                       "will", "would", "can you tell", "could you tell"};

bool asks_a_question(const std::string& raw) {
  const std::string t = http::trim(raw);
  const auto words = text::words(t);
  // Empty input or more than 40 words is never a question. Up to 40 words, a trailing question
  // mark decides it. The phrase and opener checks below apply only up to 20 words.
  if (words.empty() || words.size() > 40) return false;
  if (t.back() == '?') return true;
  if (words.size() > 20) return false;
  // Spoken questions arrive without a question mark.
  const std::string n = text::normalise(t);
  // rfind(x, 0) == 0 is a prefix test. The appended space makes each phrase match whole words
  // only.
  for (const char* p : kAskingPhrases) {
    if (n.rfind(std::string(p) + " ", 0) == 0) return true;
  }
  // An answer such as "when I was at…" must not count: a first-person word near the start
  // rules the rest out.
  for (std::size_t i = 0; i < std::min<std::size_t>(3, words.size()); ++i) {
    if (words[i] == "i" || words[i] == "im" || words[i] == "ive" || words[i] == "my") return false;
  }
  for (const char* p : kQuestionStarts) {
    if (n.rfind(std::string(p) + " ", 0) == 0) return true;
  }
  return false;
}

// The most relevant sentences (at most two, in their own order) of the role's description
// and the organisation's about text for `question`.
std::string answer_from_sources(const std::string& question, const Context& ctx) {
  // A sentence's score adds wanted.count(w) for each of its content words. A sentence sharing
  // nothing with the question scores 0 and is dropped.
  const auto wanted = text::content_words(question);
  std::vector<std::string> pool = text::sentences(str(ctx.role, "description"));
  for (auto& s : text::sentences(ctx.about)) pool.push_back(s);
  struct Scored {
    std::size_t index;
    std::size_t score;
  };
  std::vector<Scored> scored;
  for (std::size_t i = 0; i < pool.size(); ++i) {
    std::size_t score = 0;
    for (const auto& w : text::content_words(pool[i])) score += wanted.count(w);
    if (score > 0) scored.push_back({i, score});
  }
  // stable_sort keeps pool order among equal scores, so ties go to the earlier sentence,
  // description before about text. The top two are then put back in pool order: scores {0:1, 3:2,
  // 5:1} keep sentences 3 and 0 and print 0 then 3.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const Scored& a, const Scored& b) { return a.score > b.score; });
  if (scored.size() > 2) scored.resize(2);
  std::sort(scored.begin(), scored.end(),
            [](const Scored& a, const Scored& b) { return a.index < b.index; });
  std::string out;
  for (const auto& s : scored) {
    if (!out.empty()) out += ' ';
    out += pool[s.index];
    // Each sentence is closed with punctuation so two joined sentences read separately. With no
    // scoring sentence the result is empty and the caller falls back to its own wording.
    if (out.back() != '.' && out.back() != '!' && out.back() != '?') out += '.';
  }
  return out;
}

// Chosen by question index modulo the list size, so neighbouring questions get different wording
// and a given question always gets the same follow-up; index 4 uses 4 % 3 = 1, the second entry.
const char* const kFollowUps[] = {
    "Could you give me a specific example? What did you do, and how did it turn out?",
    "Can you say a bit more about that? What was your own part in it?",
    "Could you walk me through one real situation, step by step?",
};
const char* const kLearnFollowUps[] = {
    "Could you tell me a bit more about that, with a recent example?",
    "Can you say more about that? What happened, and what did it mean for you?",
};

std::string follow_up_for(const Context& ctx, int index) {
  // Roles whose kind is in learn mode draw from the two-entry list instead; index 3 there picks 3
  // % 2 = 1, the second entry.
  if (roles::kind(str(ctx.role, "kind")).mode == roles::Mode::learn) {
    return kLearnFollowUps[static_cast<std::size_t>(index) % std::size(kLearnFollowUps)];
  }
  return kFollowUps[static_cast<std::size_t>(index) % std::size(kFollowUps)];
}

// Restates the question. When it measures a competency found in the role's list, that competency's
// name is appended, with its description after a colon if there is one. A final full stop is added
// if missing.
std::string plain_words(const Question& q, const nlohmann::json& role) {
  std::string out = "Of course. The question was: " + q.text;
  if (!q.measures.empty() && role.contains("competencies") && role["competencies"].is_array()) {
    for (const auto& c : role["competencies"]) {
      if (str(c, "id") != q.measures) continue;
      const std::string d = str(c, "description");
      out += " In other words, I'd like to hear about your " + lower_first(str(c, "name"));
      out += d.empty() ? "." : ": " + lower_first(d);
      if (out.back() != '.') out += '.';
    }
  }
  return out;
}

// Interview progress, kept in the session's state JSON under camelCase keys. from() fills missing
// keys with defaults, so {} reads as not started, not closed, at question 0.
struct State {
  bool started = false;
  bool closed = false;
  int index = 0;             // the question being asked
  bool followed_up = false;  // a follow-up was asked for it
  // Set while the last prompt was the follow-up. Repeats and returns then show the follow-up
  // rather than the question text.
  bool asking_follow_up = false;

  static State from(const json& j) {
    State s;
    s.started = j.value("started", false);
    s.closed = j.value("closed", false);
    s.index = j.value("index", 0);
    s.followed_up = j.value("followedUp", false);
    s.asking_follow_up = j.value("askingFollowUp", false);
    return s;
  }
  void store(json& j) const {
    j["started"] = started;
    j["closed"] = closed;
    j["index"] = index;
    j["followedUp"] = followed_up;
    j["askingFollowUp"] = asking_follow_up;
  }
};

}  // namespace

// Must-ask questions with blank text are skipped, and followUp defaults to true. A list is
// generated only when none remain, so the result always holds at least one question.
std::vector<Question> questions_for(const json& role) {
  std::vector<Question> out;
  if (role.contains("questions") && role["questions"].is_array()) {
    for (const auto& q : role["questions"]) {
      const std::string text = http::trim(str(q, "text"));
      if (text.empty()) continue;
      out.push_back({str(q, "id"), text, q.value("followUp", true), str(q, "measures")});
    }
  }
  if (!out.empty()) return out;

  const auto& kind = roles::kind(str(role, "kind"));
  const bool learn = kind.mode == roles::Mode::learn;
  out.push_back({"opener",
                 learn ? std::string("To start, could you tell me a little about yourself and how "
                                     "you come to this ") +
                             kind.subject + "?"
                       : std::string("To start, could you tell me a little about yourself and "
                                     "what draws you to this ") +
                             kind.subject + "?",
                 true,
                 {}});
  // The role's own competencies are used when present and non-empty; otherwise the kind's default
  // rubric.
  json rubric = role.contains("competencies") && role["competencies"].is_array() &&
                        !role["competencies"].empty()
                    ? role["competencies"]
                    : roles::default_rubric(kind.id);
  for (const auto& c : rubric) {
    // Caps the generated list at five: the opener plus at most four competencies. Nameless
    // competencies are skipped and do not count toward the cap.
    if (out.size() >= 5) break;
    const std::string name = lower_first(str(c, "name"));
    if (name.empty()) continue;
    out.push_back({"rubric-" + str(c, "id"),
                   learn ? "I'd like to hear about " + name +
                               ". Can you tell me about it, with a recent example?"
                         : "Let's talk about " + name +
                               ". Can you tell me about a time that shows it, with what you did "
                               "and how it turned out?",
                   true, str(c, "id")});
  }
  return out;
}

// The start marker must be the whole trimmed content. After the typed marker, [[FILE:id]] markers
// are collected only while they follow each other directly. "[[TYPED]][[FILE:a]][[FILE:b]] hi"
// gives ids a and b and text "hi". A space between markers, or a marker without "]]", ends the
// scan and leaves the rest in the text.
Message parse_message(const std::string& content) {
  Message m;
  std::string rest = http::trim(content);
  if (rest == kStartMarker) {
    m.kind = Message::Kind::start;
    return m;
  }
  if (rest.rfind(kTypedMarker, 0) == 0) {
    m.kind = Message::Kind::typed;
    rest = rest.substr(std::string(kTypedMarker).size());
    static const std::string kFile = "[[FILE:";
    while (rest.rfind(kFile, 0) == 0) {
      const auto end = rest.find("]]");
      if (end == std::string::npos) break;
      m.file_ids.push_back(rest.substr(kFile.size(), end - kFile.size()));
      rest = rest.substr(end + 2);
    }
  }
  m.text = http::trim(rest);
  return m;
}

std::string greeting(const json& role, const std::string& persona, const std::string& company) {
  const auto& kind = roles::kind(str(role, "kind"));
  const std::string title = http::trim(str(role, "title"));
  // Without durationMin the greeting says 20 minutes.
  const int minutes = role.value("durationMin", 20);
  std::string text = "Hi, I'm {name}. Thanks for making time today. ";
  if (std::string_view(kind.id) == "HIRING") {
    text += title.empty() ? "This is a {minutes}-minute conversation about this role at {company}."
                          : "This is a {minutes}-minute conversation about the {title} role at "
                            "{company}.";
  } else if (kind.mode == roles::Mode::learn) {
    text += title.empty() ? "This is a {minutes}-minute conversation at {company}."
                          : "This is a {minutes}-minute conversation about {title} at {company}.";
  } else {
    text += title.empty() ? "This is a {minutes}-minute {what} at {company}."
                          : "This is a {minutes}-minute {what} for {title} at {company}.";
  }
  text += " You can ask me to repeat anything.";
  // Placeholders are filled after the template is chosen. One absent from the chosen template,
  // such as {what} in the hiring text, is simply not found.
  text = replace_all(text, "{name}", persona);
  text = replace_all(text, "{minutes}", std::to_string(minutes));
  text = replace_all(text, "{what}", kind.what);
  text = replace_all(text, "{title}", title);
  return replace_all(text, "{company}", company);
}

// index 2 of 5 questions gives 3. Closed gives the total. The min keeps the number from passing
// the total.
int question_number(const json& state, std::size_t total) {
  const State s = State::from(state);
  if (s.closed) return static_cast<int>(total);
  if (!s.started) return 0;
  return std::min(s.index + 1, static_cast<int>(total));
}

bool is_closed(const json& state) {
  return state.value("closed", false);
}

Reply respond(json& state_json, const Context& ctx, const Message& message) {
  // Never empty (see questions_for), which the clamp in current() and questions.front() rely on.
  const auto questions = questions_for(ctx.role);
  State s = State::from(state_json);
  Reply reply;
  const auto current = [&]() -> const Question& {
    return questions[static_cast<std::size_t>(
        std::clamp<int>(s.index, 0, static_cast<int>(questions.size()) - 1))];
  };
  const auto current_prompt = [&]() {
    return s.asking_follow_up ? follow_up_for(ctx, s.index) : current().text;
  };
  // Marks both the state and the reply closed and returns the lead followed by the organisation's
  // closing message.
  const auto close = [&](const std::string& lead) {
    s.closed = true;
    s.asking_follow_up = false;
    reply.closed = true;
    return lead + ctx.closing_message;
  };

  // The start marker never counts as an answer. It only greets, welcomes back or repeats the
  // closing message, and leaves the question index alone.
  if (message.kind == Message::Kind::start) {
    if (s.closed) {
      reply.text = ctx.closing_message;
    } else if (!s.started) {
      s.started = true;
      reply.text =
          greeting(ctx.role, ctx.persona, ctx.company) + " Let's begin. " + questions.front().text;
    } else {
      reply.text = "Welcome back. Let's pick up where we left off. " + current_prompt();
    }
    s.store(state_json);
    reply.closed = s.closed;
    return reply;
  }

  // A message before the start marker still starts the interview properly.
  std::string lead;
  if (!s.started) {
    s.started = true;
    lead = greeting(ctx.role, ctx.persona, ctx.company) + " ";
  }
  // When the caller supplies no file names, the files are acknowledged as "your file".
  if (!message.file_ids.empty()) {
    std::vector<std::string> names = ctx.file_names;
    if (names.empty()) names.push_back("your file");
    lead += "Thanks, I've got " + text::join_and(names) + ". ";
  }

  const std::string& said = message.text;
  // Files are the whole message when there is no text, or only a short note under kThinWords words
  // that is neither a repeat request nor a question. Files with "here it is" just get acknowledged
  // and the prompt repeated; files with 30 words of text are taken as an answer.
  const bool files_only = !message.file_ids.empty() &&
                          (said.empty() || (text::word_count(said) < kThinWords &&
                                            !asks_to_repeat(said) && !asks_a_question(said)));
  // Once closed, every later message gets this reply and the state no longer changes, apart from
  // started.
  if (s.closed) {
    reply.text = lead +
                 "Thank you again. The interview is finished, so you can end it whenever "
                 "you're ready.";
    reply.closed = true;
  } else if (files_only) {
    reply.text = lead + "Back to the question: " + current_prompt();
  } else if (said.empty()) {
    reply.text = "Sorry, I didn't catch that. Could you say it again?";
  } else if (asks_to_repeat(said)) {
    // During a follow-up the follow-up is repeated. Otherwise the question is restated with its
    // competency.
    reply.text = lead + (s.asking_follow_up ? "Of course. " + current_prompt()
                                            : plain_words(current(), ctx.role));
  } else if (asks_a_question(said)) {
    const std::string answer = answer_from_sources(said, ctx);
    const auto& kind = roles::kind(str(ctx.role, "kind"));
    reply.text =
        lead + "Good question. " +
        (answer.empty() ? std::string("I don't have that detail here, but the ") + kind.team_words +
                              " at " + ctx.company + " will be glad to answer it."
                        : answer) +
        " Now, back to the question. " + current_prompt();
  } else {
    // An answer to the current question.
    reply.question = s.index;
    const bool thin = text::word_count(said) < kThinWords;
    // followed_up stays set after the follow-up is answered, so a second short answer to the same
    // question advances instead of prompting again. Questions with follow_up false never get one.
    if (thin && current().follow_up && !s.followed_up) {
      s.followed_up = true;
      s.asking_follow_up = true;
      reply.text = lead + follow_up_for(ctx, s.index);
    } else {
      s.index += 1;
      s.followed_up = false;
      s.asking_follow_up = false;
      if (s.index >= static_cast<int>(questions.size())) {
        // The index is held at the last question so current() and question_number stay in range
        // after closing.
        s.index = static_cast<int>(questions.size()) - 1;
        reply.text = close(lead + "Thank you. That's all my questions. ");
      } else if (ctx.remaining_sec < kWrapUpSeconds) {
        s.index -= 1;
        reply.text = close(lead + "Thank you. We're out of time, so let's stop there. ");
      } else {
        // With 5 questions, moving to index 4 announces the last question.
        const bool last = s.index + 1 == static_cast<int>(questions.size());
        reply.text = lead +
                     (last ? "Thank you. One last question. " : "Thank you. Next question. ") +
                     current().text;
      }
    }
  }
  // Written back on every path except the start marker's, which stores earlier, so the caller's
  // state JSON always reflects this reply.
  s.store(state_json);
  return reply;
}

}  // namespace velmora::service::interviewer
