#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

// The fixed tables every interview draws on: the interview kinds (their words, mode and
// default rubric) and the built-in interviewer personas.
namespace velmora::service::roles {

enum class Mode { assess, learn, mock };

struct Competency {
  const char* name;
  int weight;
  const char* description;
};

struct Kind {
  const char* id;
  Mode mode;
  bool job_fields;
  const char* person;  // the person interviewed, singular
  const char* subject;
  const char* what;        // the name of the conversation ("first-round job interview")
  const char* team_words;  // who reviews the result ("hiring team")
  std::vector<Competency> rubric;
};

// The kind for `id`; any unknown id reads as HIRING.
const Kind& kind(std::string_view id);
bool is_kind(std::string_view id);

// A default rubric as stored on a role: id (slug of the name), name, weight, description.
nlohmann::json default_rubric(std::string_view kind_id);

// "Experience and impact" -> "experience-and-impact".
std::string slug(std::string_view text);

struct Persona {
  const char* id;
  const char* name;
  const char* voice;
  bool video;  // has a streaming avatar
};

const std::vector<Persona>& personas();
const Persona* find_persona(std::string_view id);

// The persona a session shows: the role's choice when it fits the format, else the default
// (amina for video, the workspace's interviewer for audio, amara when that is unknown).
nlohmann::json session_persona(const nlohmann::json& role, const std::string& workspace_persona);

}  // namespace velmora::service::roles
