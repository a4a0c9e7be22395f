/*
 * Holds the fixed tables every interview uses: interview kinds, each with its words, mode and a
 * four-part rubric, and the built-in interviewer personas. Each table is a function-local static
 * built on first use, so the references and pointers handed out stay valid for the whole program.
 * Lookups scan a table in order and compare ids exactly, with case mattering. default_rubric turns
 * a kind's rubric into stored JSON, using slug to make each competency id. session_persona picks a
 * persona that fits a role's format, falling back by fixed ids.
 */
#include "roles/catalogue.hpp"

#include <array>
#include <cctype>

namespace velmora::service::roles {
namespace {

// Field order follows Kind: id, mode, job_fields, person, subject, what, team_words, rubric.
// HIRING must stay first, because kind() falls back to front() for unknown ids. Every rubric's
// weights add to 100; for example HIRING is 30 + 25 + 25 + 20. Competency names feed slug() to
// form rubric ids, and demo questions point at those ids through "measures". Renaming a competency
// therefore changes its id and breaks those links.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> list = {
      {"HIRING",
       Mode::assess,
       true,
       "candidate",
       "role",
       "first-round job interview",
       "hiring team",
       {{"Role knowledge", 30, "Understands the core skills and tools of the role."},
        {"Problem solving", 25, "Breaks problems down and reasons clearly."},
        {"Experience and impact", 25, "Gives specific examples with real outcomes."},
        {"Communication", 20, "Clear, structured and concise."}}},
      {"INTERNAL",
       Mode::assess,
       true,
       "candidate",
       "position",
       "internal interview",
       "panel",
       {{"Track record in the current role", 30,
         "Shows results and growth in their current job with specific examples."},
        {"Readiness for the position", 30,
         "Understands what the position needs and how they would step up."},
        {"Working with others", 20,
         "Builds trust, gives and takes feedback and supports the team."},
        {"Communication", 20, "Clear, structured and concise."}}},
      {"CONTRACTOR",
       Mode::assess,
       false,
       "freelancer",
       "engagement",
       "screening interview for freelance work",
       "team",
       {{"Relevant past work", 35, "Has delivered similar work and can show the results."},
        {"Approach and planning", 25, "Explains how they would scope, plan and deliver the work."},
        {"Reliability", 25, "Meets deadlines, raises problems early and handles changes well."},
        {"Communication", 15, "Clear, structured and concise."}}},
      {"VOLUNTEER",
       Mode::assess,
       false,
       "volunteer",
       "volunteer role",
       "volunteer interview",
       "volunteer team",
       {{"Motivation", 30, "Clear, genuine reasons for wanting to help this cause."},
        {"Reliability and commitment", 30,
         "Can give the time asked and shows they follow through."},
        {"Working with people", 25,
         "Patient, respectful and calm with the people they will serve."},
        {"Communication", 15, "Clear and warm."}}},
      {"BOARD",
       Mode::assess,
       false,
       "nominee",
       "seat",
       "board selection interview",
       "nominations committee",
       {{"Governance experience", 30,
         "Understands oversight, risk and the board's role next to management's."},
        {"Strategic judgement", 30, "Weighs long-term choices and asks the right questions."},
        {"Independence and integrity", 25,
         "Handles conflicts of interest and challenges constructively."},
        {"Commitment", 15, "Has the time and motivation the seat asks for."}}},
      {"REFERENCE",
       Mode::learn,
       false,
       "referee",
       "reference",
       "reference check",
       "hiring team",
       {{"Working relationship", 20,
         "Says how they know the candidate, for how long and in what capacity."},
        {"Evidence of strengths", 35, "Gives specific examples of what the candidate did well."},
        {"Areas to develop", 25, "Names real development areas with examples, not only praise."},
        {"Would work with them again", 20,
         "Says clearly whether they would work with them again, and why."}}},
      {"EXIT",
       Mode::learn,
       false,
       "team member",
       "conversation",
       "exit interview",
       "people team",
       {{"Reasons for leaving", 35, "Names the specific reasons behind the decision."},
        {"What worked", 20, "Says what was good about the job, the team and the organisation."},
        {"What could improve", 30, "Gives concrete suggestions the organisation could act on."},
        {"Openness", 15, "Speaks candidly and in detail."}}},
      {"STAFF_FEEDBACK",
       Mode::learn,
       false,
       "team member",
       "conversation",
       "staff feedback interview",
       "people team",
       {{"Engagement", 30, "How motivated they are, and what drives it."},
        {"What helps them do their best", 25,
         "The people, tools and habits that make their work go well."},
        {"Frustrations and blockers", 30, "Specific problems in the work, the tools or the team."},
        {"Plans", 15, "Where they see themselves over the next year."}}},
      {"ADMISSIONS",
       Mode::assess,
       false,
       "applicant",
       "programme",
       "admissions interview",
       "admissions team",
       {{"Motivation and fit", 30,
         "Clear reasons for choosing this programme and what they will bring to it."},
        {"Academic readiness", 30, "Shows the knowledge and study habits the programme needs."},
        {"Achievements and initiative", 25, "Specific things they started, led or improved."},
        {"Communication", 15, "Clear, structured and concise."}}},
      {"AWARD",
       Mode::assess,
       false,
       "applicant",
       "award",
       "selection interview",
       "selection panel",
       {{"Achievement", 30, "Evidence of strong results in study, work or the community."},
        {"Purpose and plans", 30, "A clear plan for using the award and what follows it."},
        {"Leadership and impact", 25, "Has led or helped others and can show the result."},
        {"Communication", 15, "Clear, structured and concise."}}},
      {"AUDITION",
       Mode::assess,
       false,
       "performer",
       "audition",
       "audition interview",
       "casting panel",
       {{"Presence and confidence", 30, "Holds attention and speaks with energy and control."},
        {"Preparation and craft", 30, "Knows the material and talks about their craft in depth."},
        {"Range and adaptability", 25, "Takes direction and adjusts their approach."},
        {"Professionalism", 15, "Prepared, reliable and easy to work with."}}},
      {"VISA",
       Mode::assess,
       false,
       "applicant",
       "application",
       "relocation screening interview",
       "relocation team",
       {{"Clear plans", 30, "Explains the move, the timeline and what they will do on arrival."},
        {"Documents and finances", 30,
         "Knows what is needed and has a realistic way to cover the costs."},
        {"Readiness", 25, "Has thought through work, housing and settling in."},
        {"Clear and consistent answers", 15, "Answers directly and consistently."}}},
      {"ACCESS",
       Mode::assess,
       false,
       "applicant",
       "access",
       "access screening interview",
       "security team",
       {{"Purpose of access", 30, "Explains exactly why they need access and for how long."},
        {"Understanding of the rules", 30, "Knows and accepts the safety and security rules."},
        {"Track record", 25, "Has worked in similar settings without incidents."},
        {"Clear and consistent answers", 15, "Answers directly and consistently."}}},
      {"MEMBERSHIP",
       Mode::assess,
       false,
       "applicant",
       "membership",
       "membership interview",
       "membership committee",
       {{"Fit with the community", 30, "Shares the purpose and values of the members."},
        {"What they would contribute", 30, "Specific ways they would take part and add value."},
        {"Understanding of membership", 25,
         "Knows what membership asks of them and what it offers."},
        {"Communication", 15, "Clear and concise."}}},
      {"TENANCY",
       Mode::assess,
       false,
       "applicant",
       "tenancy",
       "tenancy interview",
       "letting team",
       {{"Ability to pay", 35, "A steady, clear way to pay the rent on time."},
        {"Reliability as a tenant", 30, "Past tenancies and how they look after a place."},
        {"Fit with the property", 20,
         "The property suits their plans and the rules of the building."},
        {"Communication", 15, "Clear and concise."}}},
      {"LOAN",
       Mode::assess,
       false,
       "applicant",
       "application",
       "loan interview",
       "credit team",
       {{"Purpose of the loan", 25, "A clear, specific use for the money."},
        {"Ability to repay", 35, "Steady income or sales that cover the repayments."},
        {"Track record", 25, "A history of managing money, debts or a business."},
        {"Understanding of the terms", 15,
         "Knows the repayments, the dates and what happens if one is missed."}}},
      {"VENDOR",
       Mode::assess,
       false,
       "supplier",
       "contract",
       "supplier interview",
       "procurement team",
       {{"Relevant experience", 30, "Has delivered similar contracts and can name the results."},
        {"Capacity to deliver", 30, "Has the people, stock and systems for the scale."},
        {"Quality and reliability", 25, "How they keep standards and put problems right."},
        {"Value", 15, "Clear, fair pricing for what is offered."}}},
      {"CLIENT_INTAKE",
       Mode::learn,
       false,
       "client",
       "consultation",
       "client intake interview",
       "team",
       {{"The need", 35, "What they need help with, in specific terms."},
        {"Background and context", 30, "The facts and history behind the request."},
        {"Goals and constraints", 20, "What a good outcome looks like, with timelines and budget."},
        {"Clarity", 15, "Answers that are complete and easy to act on."}}},
      {"RESEARCH",
       Mode::learn,
       false,
       "participant",
       "study",
       "research interview",
       "research team",
       {{"Problem and context", 30,
         "How they work today and where it hurts, with recent examples."},
        {"Current workaround", 25, "What they do about it now and what that costs them."},
        {"Needs and priorities", 30, "What matters most to them, and why."},
        {"Depth", 15, "Specific stories rather than opinions."}}},
      {"FEEDBACK",
       Mode::learn,
       false,
       "customer",
       "study",
       "feedback interview",
       "team",
       {{"Overall experience", 30, "How the purchase, event or service went, in their words."},
        {"What worked", 25, "The parts they valued, with examples."},
        {"What went wrong", 30, "Specific problems and when they happened."},
        {"Suggestions", 15, "Concrete ideas for doing better."}}},
      {"MOCK",
       Mode::mock,
       false,
       "person preparing",
       "interview",
       "mock interview",
       "team",
       {{"Answer quality", 35, "Answers the question asked with specific, relevant detail."},
        {"Structure", 25, "Organises answers so they are easy to follow."},
        {"Confidence and composure", 25, "Stays calm and clear under pressure."},
        {"Communication", 15, "Clear and concise."}}},
  };
  // The static lives for the rest of the program, so callers may keep the returned reference.
  return list;
}

}  // namespace

// The string_view comparison checks content, not pointers. There is no error for a bad id:
// "PODCAST", "", and also "hiring" (wrong case) all return HIRING. Callers that must tell a real
// HIRING from a fallback use is_kind.
const Kind& kind(std::string_view id) {
  for (const auto& k : kinds()) {
    if (id == k.id) return k;
  }
  return kinds().front();
}

// Same exact, case-sensitive scan as kind(), but it reports a miss instead of falling back. For
// example, is_kind("hiring") is false.
bool is_kind(std::string_view id) {
  for (const auto& k : kinds()) {
    if (id == k.id) return true;
  }
  return false;
}

// Keeps ASCII letters, lowercased, and digits. Any run of other characters becomes a single dash,
// placed only between kept characters, so leading and trailing separators vanish. For example, "
// Role knowledge!" gives "role-knowledge". Empty or all-punctuation text gives an empty string.
std::string slug(std::string_view text) {
  std::string out;
  bool dash = false;
  for (char ch : text) {
    // std::tolower needs a value that fits unsigned char. With a signed char, a byte above 127
    // would be negative and undefined, hence the cast.
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // The pending dash is written only when the next kept character arrives and out already has
      // text. So "a  --  b" yields "a-b", and a separator at either end writes nothing.
      if (dash && !out.empty()) out += '-';
      dash = false;
      out += c;
    } else {
      dash = true;
    }
  }
  return out;
}

// Unknown kind ids give the HIRING rubric, through kind(). For example, "HIRING" produces a first
// element with id "role-knowledge", name "Role knowledge", weight 30 and its description, in table
// order.
nlohmann::json default_rubric(std::string_view kind_id) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& c : kind(kind_id).rubric) {
    out.push_back({{"id", slug(c.name)},
                   {"name", c.name},
                   {"weight", c.weight},
                   {"description", c.description}});
  }
  return out;
}

// Two audio personas (amara, claire) and two video ones (amina, anthony). session_persona falls
// back to "amina" and "amara" by id. Those two must stay in the table with their current video
// flags, or its final dereference would get a null pointer.
const std::vector<Persona>& personas() {
  static const std::vector<Persona> list = {
      {"amara", "Amara", "alba", false},
      {"claire", "Claire", "fantine", false},
      {"amina", "Amina", "cosette", true},
      {"anthony", "Anthony", "jean", true},
  };
  return list;
}

// Returns a pointer into the static table, or nullptr for an unknown or empty id.
const Persona* find_persona(std::string_view id) {
  for (const auto& p : personas()) {
    if (id == p.id) return &p;
  }
  return nullptr;
}

// Only the exact string "VIDEO" selects video, so "video" or a missing format counts as audio.
// json::value throws if "format" is present but not a string.
nlohmann::json session_persona(const nlohmann::json& role, const std::string& workspace_persona) {
  const bool video = role.value("format", "AUDIO") == "VIDEO";
  // A persona that is absent or not a string becomes the empty string. find_persona then misses
  // it, and the fallback below runs.
  const std::string chosen = role.contains("persona") && role["persona"].is_string()
                                 ? role["persona"].get<std::string>()
                                 : std::string();
  const Persona* p = find_persona(chosen);
  // A role's own choice is kept only when its video flag matches the format. For example, a VIDEO
  // role with persona "amara" gets "amina". An audio role with "anthony" falls to the workspace
  // persona.
  if (p == nullptr || p->video != video) {
    // Custom characters arrive with the workspace settings; until then a choice that does not
    // fit the format falls back to the default interviewer.
    if (video) {
      p = find_persona("amina");
    } else {
      // The workspace setting applies only to audio. It is dropped when it names a video persona
      // or nothing known. For example, workspace "claire" stays, while "anthony" or "" gives
      // "amara".
      p = find_persona(workspace_persona);
      if (p == nullptr || p->video) p = find_persona("amara");
    }
  }
  // p is non-null here, since both fallback ids exist in the table. custom is false and photoUrl
  // is null because only built-in personas are returned.
  return {{"id", p->id},
          {"name", p->name},
          {"voice", p->voice},
          {"custom", false},
          {"photoUrl", nullptr}};
}

}  // namespace velmora::service::roles
