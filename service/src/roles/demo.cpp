/*
 * Builds a fixed set of demo roles and practice templates as JSON, then writes them into the
 * database. Each seeder opens a transaction and checks a marker row in meta. If the marker exists,
 * it returns false. Otherwise it creates its rows, writes the marker, commits and returns true.
 * The two seeders use separate markers, so either may run without the other. The markers are not
 * tied to workspace_id, so each runs its inserts at most once per database. Question "measures"
 * values are slugs of the role kind's default rubric names.
 */
#include "roles/demo.hpp"

#include <nlohmann/json.hpp>

#include "roles/roles.hpp"

namespace velmora::service::roles {
namespace {

using nlohmann::json;

// follow_up defaults to true. A null measures leaves the key out instead of storing null. measures
// should be a rubric id: "experience-and-impact" is slug("Experience and impact") from the HIRING
// rubric.
json question(const char* id, const char* text, const char* measures, bool follow_up = true) {
  json q = {{"id", id}, {"text", text}, {"followUp", follow_up}};
  if (measures != nullptr) q["measures"] = measures;
  return q;
}

// The only HIRING demo role with its own questions. q4 sets followUp to false. Each measures value
// matches a HIRING rubric id, and q2 through q4 cover the other three.
json operations_coordinator() {
  return {
      {"kind", "HIRING"},
      {"title", "Operations Coordinator"},
      {"department", "Operations"},
      {"location", "Lagos (Yaba)"},
      {"workMode", "HYBRID"},
      {"seniority", "MID"},
      {"durationMin", 20},
      {"description",
       "You will coordinate daily deliveries from our farm partners to shops across Lagos. "
       "You will plan routes with our team of twelve drivers and keep stock records accurate. "
       "The team works from the Yaba office three days a week and from home on the other two. "
       "In the first three months you will take over the morning dispatch and improve on-time "
       "delivery. The salary range is shared with shortlisted candidates after the first "
       "round."},
      {"allowAttachments", false},
      {"questions",
       json::array({question("q1",
                             "Tell me about a time you planned deliveries or logistics for a "
                             "team. What did you do and how did it go?",
                             "experience-and-impact"),
                    question("q2",
                             "A driver calls in sick at six in the morning with twenty "
                             "deliveries booked. How would you handle it?",
                             "problem-solving"),
                    question("q3",
                             "Which tools have you used to keep stock records accurate, and "
                             "how did you use them?",
                             "role-knowledge"),
                    question("q4",
                             "How do you keep drivers, shops and the office informed when plans "
                             "change during the day?",
                             "communication", false)})},
  };
}

// Seeded with kClosedCode and given an invited candidate in seed_demo_interviews. It also sets
// acceptsLink to false.
json finance_analyst() {
  return {{"kind", "HIRING"},
          {"title", "Finance Analyst"},
          {"department", "Finance"},
          {"location", "Lagos"},
          {"workMode", "ONSITE"},
          {"seniority", "JUNIOR"},
          {"durationMin", 15},
          {"acceptsLink", false},
          {"allowAttachments", false},
          {"description",
           "You will prepare monthly management accounts and track cash flow for our "
           "distribution business. You will work closely with the operations team on costs."}};
}

// Sets format to "VIDEO" with no persona. session_persona therefore falls to "amina", and
// requireCamera is set for the video session.
json support_lead() {
  return {{"kind", "HIRING"},
          {"title", "Customer Support Lead"},
          {"department", "Customer"},
          {"workMode", "REMOTE"},
          {"seniority", "LEAD"},
          {"durationMin", 15},
          {"format", "VIDEO"},
          {"requireCamera", true},
          {"allowAttachments", false},
          {"description",
           "You will lead a team of six support agents who answer shops by phone and chat. "
           "You will set the team's targets and coach agents every week."}};
}

// The rule allows only places in NG whose state is NG-LA or NG-OG. Because it names states, a
// position whose state is unknown cannot match it under places::allowed.
json warehouse_supervisor() {
  return {{"kind", "HIRING"},
          {"title", "Warehouse Supervisor"},
          {"department", "Operations"},
          {"location", "Ota"},
          {"workMode", "ONSITE"},
          {"seniority", "SENIOR"},
          {"durationMin", 15},
          {"allowAttachments", false},
          {"locationRule",
           {{"mode", "include"},
            {"places", json::array({{{"country", "NG"}, {"states", {"NG-LA", "NG-OG"}}}})}}},
          {"description",
           "You will run the cold store in Ota, with two shifts of warehouse staff. The role is "
           "open to people living in Lagos or Ogun State, as the early shift starts at five."}};
}

// An AWARD role, so its measures ids ("achievement", "purpose-and-plans", "leadership-and-impact")
// come from the AWARD rubric. It is the only demo role that turns on attachments, extensions,
// requireMic and a passMark.
json scholarship() {
  return {
      {"kind", "AWARD"},
      {"title", "Harbour & Pine Agritech Scholarship 2026"},
      {"durationMin", 10},
      {"allowAttachments", true},
      {"allowExtensions", true},
      {"requireMic", true},
      {"passMark", 6.0},
      {"description",
       "The scholarship pays tuition and a monthly stipend for one year of study in agriculture "
       "or food technology. Scholars spend their long vacation on placement with our cold chain "
       "team. Applicants must be in their second or third year at a Nigerian university."},
      {"questions",
       json::array({question("s1",
                             "What have you achieved in your studies or your community that you "
                             "are most proud of?",
                             "achievement"),
                    question("s2", "How would you use the scholarship, and what comes after it?",
                             "purpose-and-plans"),
                    question("s3", "Tell me about a time you led or helped others.",
                             "leadership-and-impact")})},
  };
}

// Used only by seed_paused_interview.
json delivery_driver() {
  return {{"kind", "HIRING"},
          {"title", "Delivery Driver"},
          {"department", "Operations"},
          {"location", "Lagos"},
          {"workMode", "ONSITE"},
          {"seniority", "ENTRY"},
          {"durationMin", 10},
          {"allowAttachments", false},
          {"description",
           "You will drive one of our refrigerated vans on a morning route across Lagos, "
           "loading at the Yaba depot at six."}};
}

// The key "builtin:" + slug is also the key column value in the templates table. The level is
// "entry" only for "ENTRY"; every other seniority, "MID" or "SENIOR" alike, gives "mid". Building
// a std::string makes == compare text, not two pointers. competencies is always empty.
json practice_template(const char* slug, const char* kind, const char* title, const char* category,
                       const char* seniority, int minutes, const char* description, json questions,
                       json documents, json tags) {
  return {{"key", std::string("builtin:") + slug},
          {"slug", slug},
          {"source", "builtin"},
          {"kind", kind},
          {"title", title},
          {"category", category},
          {"seniority", seniority},
          {"level", seniority == std::string("ENTRY") ? "entry" : "mid"},
          {"durationMin", minutes},
          {"description", description},
          {"questions", std::move(questions)},
          {"competencies", json::array()},
          {"documentNames", std::move(documents)},
          {"tags", std::move(tags)}};
}

// Built anew on each call. The MOCK template's measures are MOCK rubric ids. The MBA template
// carries no questions.
std::vector<json> templates() {
  return {
      practice_template(
          "customer-service-representative", "HIRING", "Customer Service Representative",
          "Customer", "ENTRY", 15,
          "Answer customers by phone and chat, solve their problems and keep records of every "
          "case.",
          json::array({question("c1", "Tell me about a time you helped an unhappy customer.",
                                "experience-and-impact"),
                       question("c2",
                                "A customer asks for a refund you are not allowed to give. What "
                                "do you say?",
                                "problem-solving"),
                       question("c3", "How do you keep track of many open cases at once?",
                                "role-knowledge")}),
          json::array({"CV"}), json::array({"customer service", "communication"})),
      practice_template(
          "us-student-visa-f1", "MOCK", "US student visa (F-1)", "Visa and immigration", "MID", 10,
          "A consular officer asks about your study plans, your funding and your ties to home.",
          json::array(
              {question("v1", "Why did you choose this university and this course?",
                        "answer-quality"),
               question("v2", "Who is paying for your studies, and how?", "structure"),
               question("v3", "What will you do after you graduate?", "confidence-and-composure")}),
          json::array({"Admission letter", "Bank statement", "Passport"}),
          json::array({"visa", "study abroad"})),
      practice_template("mba-admissions", "ADMISSIONS", "MBA admissions interview",
                        "Postgraduate and MBA", "MID", 20,
                        "An admissions panel asks about your career so far, why an MBA and why "
                        "now.",
                        json::array(), json::array({"CV", "Statement of purpose"}),
                        json::array({"mba", "leadership"})),
  };
}

}  // namespace

// All five roles are created OPEN, each with its own access code. Only the finance role's returned
// Role is kept, because the invited candidate must be attached to it.
bool seed_demo_interviews(db::Connection& db, const std::string& workspace_id,
                          const std::string& now_iso) {
  db::Transaction tx(db);
  // The marker query has no workspace filter. A second workspace seeded into the same database
  // gets no demo rows, and the call returns false.
  auto seeded = db.query("SELECT 1 FROM meta WHERE key = 'seeded_interviews'");
  if (seeded.step()) return false;

  create_role(db, workspace_id, operations_coordinator(), "OPEN", kOpenAudioCode.code, now_iso);
  const Role closed =
      create_role(db, workspace_id, finance_analyst(), "OPEN", kClosedCode.code, now_iso);
  add_invited_candidate(db, closed, "Ngozi Eze", "candidate@example.com", "+234 803 000 0000",
                        kPasscode.code, now_iso);
  create_role(db, workspace_id, support_lead(), "OPEN", kVideoCode.code, now_iso);
  create_role(db, workspace_id, warehouse_supervisor(), "OPEN", kPlacesCode.code, now_iso);
  create_role(db, workspace_id, scholarship(), "OPEN", kExtrasCode.code, now_iso);

  // Each template goes in with a NULL workspace_id and its whole JSON, key included, stored as
  // record_json.
  for (const auto& t : templates()) {
    db.run(
        "INSERT INTO templates (key, source, workspace_id, record_json, created_at)"
        " VALUES (?, 'builtin', NULL, ?, ?)",
        t["key"].get<std::string>(), t.dump(), now_iso);
  }
  // The marker is written last, in the same transaction as the rows it guards, with the seeding
  // time as its value.
  db.run("INSERT INTO meta (key, value) VALUES ('seeded_interviews', ?)", now_iso);
  tx.commit();
  return true;
}

// Has its own marker, so a database already seeded with the demo set still receives the paused
// role, but only once.
bool seed_paused_interview(db::Connection& db, const std::string& workspace_id,
                           const std::string& now_iso) {
  db::Transaction tx(db);
  auto seeded = db.query("SELECT 1 FROM meta WHERE key = 'seeded_paused_interview'");
  if (seeded.step()) return false;
  // The delivery driver role is created with status "PAUSED", not "OPEN", under kPausedCode.
  create_role(db, workspace_id, delivery_driver(), "PAUSED", kPausedCode.code, now_iso);
  db.run("INSERT INTO meta (key, value) VALUES ('seeded_paused_interview', ?)", now_iso);
  tx.commit();
  return true;
}

}  // namespace velmora::service::roles
