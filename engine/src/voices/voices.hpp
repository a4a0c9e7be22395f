#pragma once

#include <span>
#include <string_view>

namespace velmora::engine {

// The four Flite voices the engine links in.
enum class FliteModel { slt, awb, rms, kal };

std::string_view model_name(FliteModel m);

// How one interviewer voice id is spoken: a Flite voice with its own pitch and pace, so that
// every id sounds different even where two share a Flite voice.
struct VoiceStyle {
  std::string_view id;
  FliteModel model;
  float pitch_hz;     // target mean pitch; 0 keeps the voice's own
  float pitch_range;  // target pitch spread in Hz; 0 keeps the voice's own
  float stretch;      // duration factor: above 1 speaks slower
};

inline constexpr std::string_view kDefaultVoice = "alba";

std::span<const VoiceStyle> all_voices();

// The style for a voice id; nullptr for an id that is not ours.
const VoiceStyle* find_voice(std::string_view id);

// The style for a voice id, or the default voice's for anything unknown ("custom" included:
// this engine cannot speak with a custom voice file).
const VoiceStyle& voice_or_default(std::string_view id);

}  // namespace velmora::engine
