#pragma once

#include <array>
#include <mutex>

#include "tts/synthesizer.hpp"
#include "voices/voices.hpp"

struct cst_voice_struct;

namespace velmora::engine {

// Flite with its four CMU voices. Each Flite voice is used by one thread at a time (a voice
// carries mutable state while it speaks); different voices synthesise in parallel.
class FliteSynthesizer final : public Synthesizer {
 public:
  FliteSynthesizer();
  SpeechAudio synthesize(std::string_view text, std::string_view voice_id) override;

 private:
  struct Model {
    cst_voice_struct* voice = nullptr;  // owned by Flite's voice registry for the process
    std::mutex mutex;
  };
  std::array<Model, 4> models_;
};

}  // namespace velmora::engine
