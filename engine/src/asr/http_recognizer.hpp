#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "asr/recognizer.hpp"
#include "llm/base_url.hpp"

namespace velmora::engine {

// Recognition by an OpenAI-compatible transcription endpoint (POST {base}/audio/transcriptions,
// multipart with the answer as a 16 kHz WAV), for users who run a stronger recogniser than
// the built-in one. The API key, when given, is sent as a bearer token and never logged.
class HttpRecognizer final : public Recognizer {
 public:
  HttpRecognizer(BaseUrl base, std::string model, std::string api_key,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));
  std::string recognize(std::span<const float> samples) override;

 private:
  BaseUrl base_;
  std::string model_;
  std::string api_key_;
  std::chrono::milliseconds timeout_;
};

// Tries the first recogniser and, when it fails, the second, so a recogniser that is down
// does not cost the candidate their answer.
class FallbackRecognizer final : public Recognizer {
 public:
  FallbackRecognizer(std::unique_ptr<Recognizer> first, Recognizer* second);
  std::string recognize(std::span<const float> samples) override;

 private:
  std::unique_ptr<Recognizer> first_;
  Recognizer* second_;  // may be null
};

}  // namespace velmora::engine
