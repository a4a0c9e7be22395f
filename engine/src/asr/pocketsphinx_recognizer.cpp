/*
 * Runs PocketSphinx on answer audio. The samples are converted to 16-bit PCM and decoded as one
 * utterance by a decoder taken from a pool guarded by a mutex. The pool starts empty and load()
 * builds a decoder whenever no idle one is left. give_back adds it after use, so the pool grows to
 * the largest number of calls that ran at once. The constructor only checks that the model files
 * exist; the first decoder is built by warm_up or by the first recognition.
 */
#include "asr/pocketsphinx_recognizer.hpp"

#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace velmora::engine {
namespace {

// Under a tenth of a second there is no word to find; skip the decoder.
constexpr std::size_t kMinSamples = Recognizer::kSampleRate / 10;

std::vector<std::int16_t> to_pcm16(std::span<const float> samples) {
  std::vector<std::int16_t> pcm(samples.size());
  std::transform(samples.begin(), samples.end(), pcm.begin(), [](float s) {
    if (!std::isfinite(s)) return std::int16_t{0};
    return static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
  });
  return pcm;
}

}  // namespace

void PocketSphinxRecognizer::DecoderDeleter::operator()(ps_decoder_s* d) const {
  ps_free(d);
}

PocketSphinxRecognizer::PocketSphinxRecognizer(std::string model_dir)
    : model_dir_(std::move(model_dir)) {
  namespace fs = std::filesystem;
  // These are the same three paths that load() passes to the decoder, so a missing file shows up
  // at startup and not at the first answer.
  for (const char* part : {"en-us/mdef", "en-us.lm.bin", "cmudict-en-us.dict"}) {
    if (!fs::exists(fs::path(model_dir_) / part)) {
      throw std::runtime_error(
          "speech model incomplete: " + (fs::path(model_dir_) / part).string() +
          " is missing (install pocketsphinx-en-us)");
    }
  }
}

PocketSphinxRecognizer::~PocketSphinxRecognizer() = default;

PocketSphinxRecognizer::Decoder PocketSphinxRecognizer::load() const {
  const std::string hmm = model_dir_ + "/en-us";
  const std::string lm = model_dir_ + "/en-us.lm.bin";
  const std::string dict = model_dir_ + "/cmudict-en-us.dict";
  // -logfn keeps the decoder's chatter out of the engine log.
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(),
                                 "-dict", dict.c_str(), "-logfn", "/dev/null", nullptr);
  // A null config means the settings were refused, and nothing has been allocated that needs
  // freeing.
  if (config == nullptr) throw std::runtime_error("speech recogniser settings rejected");
  Decoder d(ps_init(config));
  cmd_ln_free_r(config);  // the decoder keeps its own reference
  // The config reference is already released at this point, so a failed load leaks nothing.
  if (!d) throw std::runtime_error("speech recogniser could not load its model");
  return d;
}

// The lock covers only the pool access; a new decoder is loaded outside it, so a slow load does
// not block other callers from returning or taking decoders.
PocketSphinxRecognizer::Decoder PocketSphinxRecognizer::take() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      Decoder d = std::move(idle_.back());
      idle_.pop_back();
      return d;
    }
  }
  return load();
}

void PocketSphinxRecognizer::give_back(Decoder d) {
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(d));
}

// When the pool is empty this loads a decoder and leaves it idle; otherwise it takes and returns
// an existing one.
void PocketSphinxRecognizer::warm_up() {
  give_back(take());
}

std::string PocketSphinxRecognizer::recognize(std::span<const float> samples) {
  // Audio too short to hold a word returns empty text without taking a decoder.
  if (samples.size() < kMinSamples) return {};
  const auto pcm = to_pcm16(samples);
  Decoder d = take();
  std::string text;
  // When any step throws, the decoder is not given back; the unique_ptr frees it and a later call
  // loads a fresh one.
  if (ps_start_utt(d.get()) < 0) throw std::runtime_error("speech recogniser failed to start");
  // The whole answer is passed in a single call and marked as a full utterance.
  const int processed = ps_process_raw(d.get(), pcm.data(), pcm.size(), FALSE, TRUE);
  const int ended = ps_end_utt(d.get());
  if (processed < 0 || ended < 0)
    throw std::runtime_error("speech recogniser failed on this audio");
  std::int32_t score = 0;
  // A null hypothesis leaves the text empty, meaning nothing was recognised.
  if (const char* hyp = ps_get_hyp(d.get(), &score)) text = hyp;
  give_back(std::move(d));
  return text;
}

}  // namespace velmora::engine
