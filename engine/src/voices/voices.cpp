/*
 * Holds a fixed table of eight interviewer voice styles and the lookups over it. find_voice scans
 * the table for an exact id match and returns a pointer into it, which stays valid for the whole
 * process. voice_or_default falls back to the default voice for any unknown id.
 */
#include "voices/voices.hpp"

#include <array>

namespace velmora::engine {
namespace {

// The women's voices share slt and differ in pitch and pace; the men's voices each have their
// own Flite voice.
constexpr std::array<VoiceStyle, 8> kVoices = {{
    {"alba", FliteModel::slt, 0.0f, 0.0f, 1.00f},
    {"fantine", FliteModel::slt, 210.0f, 30.0f, 0.92f},
    {"cosette", FliteModel::slt, 235.0f, 40.0f, 1.04f},
    {"eponine", FliteModel::slt, 160.0f, 18.0f, 0.96f},
    {"azelma", FliteModel::slt, 195.0f, 25.0f, 1.15f},
    {"marius", FliteModel::awb, 0.0f, 0.0f, 1.00f},
    {"javert", FliteModel::rms, 88.0f, 10.0f, 1.10f},
    {"jean", FliteModel::kal, 110.0f, 15.0f, 0.95f},
}};

}  // namespace

std::string_view model_name(FliteModel m) {
  switch (m) {
    case FliteModel::slt:
      return "slt";
    case FliteModel::awb:
      return "awb";
    case FliteModel::rms:
      return "rms";
    case FliteModel::kal:
      return "kal";
  }
  // Reached only for a value outside the enumerators, such as a casted integer.
  return "slt";
}

std::span<const VoiceStyle> all_voices() {
  return kVoices;
}

const VoiceStyle* find_voice(std::string_view id) {
  for (const auto& v : kVoices) {
    // The comparison is exact, so "Alba" does not match "alba".
    if (v.id == id) return &v;
  }
  return nullptr;
}

const VoiceStyle& voice_or_default(std::string_view id) {
  if (const auto* v = find_voice(id)) return *v;
  // The result is dereferenced without a check, so kDefaultVoice must stay in kVoices.
  return *find_voice(kDefaultVoice);
}

}  // namespace velmora::engine
