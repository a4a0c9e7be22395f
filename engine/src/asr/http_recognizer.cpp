/*
 * Provides two recognisers. The first posts the answer audio to a transcription endpoint as a
 * multipart 16 kHz PCM16 WAV and returns the "text" field of its JSON reply. It turns every
 * transport, HTTP or format problem into a std::runtime_error. The second owns a primary
 * recogniser, may also point to a second one it does not own, and moves to that second one when
 * the primary throws.
 */
#include "asr/http_recognizer.hpp"

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "velmora/common/log.hpp"
#include "velmora/common/wav.hpp"

namespace velmora::engine {

HttpRecognizer::HttpRecognizer(BaseUrl base, std::string model, std::string api_key,
                               std::chrono::milliseconds timeout)
    : base_(std::move(base)),
      model_(std::move(model)),
      api_key_(std::move(api_key)),
      timeout_(timeout) {}

std::string HttpRecognizer::recognize(std::span<const float> samples) {
  // Empty audio returns empty text without any network call.
  if (samples.empty()) return {};
  // A new client is made for each call, so concurrent calls share no connection state.
  httplib::Client cli(base_.origin());
  cli.set_connection_timeout(std::chrono::seconds(5));
  cli.set_read_timeout(timeout_);
  cli.set_write_timeout(timeout_);
  cli.enable_server_certificate_verification(true);
  httplib::Headers headers;
  // With an empty key no Authorization header is sent.
  if (!api_key_.empty()) headers.emplace("Authorization", "Bearer " + api_key_);
  // The span is copied into a vector for the WAV encoder, and its sample rate is the interface's
  // fixed 16 kHz.
  const httplib::MultipartFormDataItems items = {
      {"file", wav::encode_pcm16(std::vector<float>(samples.begin(), samples.end()), kSampleRate),
       "answer.wav", "audio/wav"},
      {"model", model_, "", ""},
      {"response_format", "json", "", ""},
  };
  // The base path has no trailing slash, so a base of /v1 posts to /v1/audio/transcriptions.
  const auto res = cli.Post(base_.path + "/audio/transcriptions", headers, items);
  if (!res)
    throw std::runtime_error("transcription endpoint unreachable: " +
                             httplib::to_string(res.error()));
  if (res->status < 200 || res->status >= 300) {
    throw std::runtime_error("transcription endpoint answered HTTP " + std::to_string(res->status));
  }
  // Parsing with exceptions off turns malformed JSON into a discarded value, which fails the
  // is_object check below.
  const auto j = nlohmann::json::parse(res->body, nullptr, false);
  if (!j.is_object() || !j.contains("text") || !j["text"].is_string()) {
    throw std::runtime_error("transcription endpoint answered without a text");
  }
  return j["text"].get<std::string>();
}

FallbackRecognizer::FallbackRecognizer(std::unique_ptr<Recognizer> first, Recognizer* second)
    : first_(std::move(first)), second_(second) {}

// Only std::exception is caught. With no second recogniser the original exception is rethrown, and
// an exception from the second recogniser reaches the caller.
std::string FallbackRecognizer::recognize(std::span<const float> samples) {
  try {
    return first_->recognize(samples);
  } catch (const std::exception& e) {
    if (second_ == nullptr) throw;
    log::warn("asr", std::string(e.what()) + "; using the built-in recogniser");
    return second_->recognize(samples);
  }
}

}  // namespace velmora::engine
