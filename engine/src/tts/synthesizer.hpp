#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora::engine {

struct SpeechAudio {
  int sample_rate = 16000;
  std::vector<std::int16_t> samples;  // mono
};

// Turns one sentence into speech. Implementations must allow calls from several threads.
class Synthesizer {
 public:
  virtual ~Synthesizer() = default;
  // voice_id is an interviewer voice id; unknown ids use the default voice.
  virtual SpeechAudio synthesize(std::string_view text, std::string_view voice_id) = 0;
};

}  // namespace velmora::engine
