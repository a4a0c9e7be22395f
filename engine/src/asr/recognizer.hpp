#pragma once

#include <span>
#include <string>

namespace velmora::engine {

// Turns one spoken answer (mono, 16 kHz, samples in -1..1) into text; empty when nothing was
// recognised. Implementations must allow calls from several threads. Throws on a failure of the
// recogniser itself.
class Recognizer {
 public:
  static constexpr int kSampleRate = 16000;
  virtual ~Recognizer() = default;
  virtual std::string recognize(std::span<const float> samples) = 0;
};

}  // namespace velmora::engine
