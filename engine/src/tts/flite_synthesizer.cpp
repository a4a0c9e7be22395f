/*
 * Wraps Flite for the engine. The four voices are registered once for the whole process, and each
 * FliteSynthesizer copies their pointers into its own models. synthesize simplifies the text,
 * picks the model named by the voice style, and locks that model's mutex. It then builds an
 * utterance carrying the style's pitch and pace and copies the resulting wave into SpeechAudio.
 * Calls on different models run in parallel, while calls on the same model wait for each other.
 */
#include "tts/flite_synthesizer.hpp"

#include <memory>
#include <stdexcept>
#include <string>

#include "text/speakable.hpp"

extern "C" {
#include <flite/flite.h>

cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_awb(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
cst_voice* register_cmu_us_kal16(const char* voxdir);
}

namespace velmora::engine {
namespace {

// Flite's registry is process-wide; register the voices once, whatever number of
// synthesizers exist.
std::array<cst_voice*, 4> registered_voices() {
  // A function-local static is initialised exactly once even if several threads arrive together,
  // so flite_init and the registrations run a single time.
  static const std::array<cst_voice*, 4> voices = [] {
    flite_init();
    std::array<cst_voice*, 4> v{};
    // Each slot's index is the FliteModel value, so models_[static_cast<int>(style.model)] finds
    // the matching voice.
    v[static_cast<int>(FliteModel::slt)] = register_cmu_us_slt(nullptr);
    v[static_cast<int>(FliteModel::awb)] = register_cmu_us_awb(nullptr);
    v[static_cast<int>(FliteModel::rms)] = register_cmu_us_rms(nullptr);
    v[static_cast<int>(FliteModel::kal)] = register_cmu_us_kal16(nullptr);
    return v;
  }();
  return voices;
}

struct UtteranceDeleter {
  void operator()(cst_utterance* u) const { delete_utterance(u); }
};

}  // namespace

FliteSynthesizer::FliteSynthesizer() {
  const auto voices = registered_voices();
  for (std::size_t i = 0; i < voices.size(); ++i) {
    // Construction fails outright if any voice is missing.
    if (voices[i] == nullptr) throw std::runtime_error("a Flite voice could not be loaded");
    models_[i].voice = voices[i];
  }
}

SpeechAudio FliteSynthesizer::synthesize(std::string_view text, std::string_view voice_id) {
  const VoiceStyle& style = voice_or_default(voice_id);
  const std::string speakable = speakable_text(text);
  SpeechAudio out;
  // Text with nothing left after simplification, such as only emoji, returns no samples with the
  // default 16000 rate.
  if (speakable.find_first_not_of(" \t") == std::string::npos) return out;

  Model& model = models_[static_cast<int>(style.model)];
  // The lock covers utt_init as well as synthesis, because both use the shared voice.
  std::lock_guard lock(model.mutex);
  // The utterance is freed on every path, including the throws below.
  std::unique_ptr<cst_utterance, UtteranceDeleter> utt(new_utterance());
  utt_set_input_text(utt.get(), speakable.c_str());
  utt_init(utt.get(), model.voice);
  // Per-utterance settings override the voice's own without touching the shared voice.
  if (style.pitch_hz > 0) feat_set_float(utt->features, "int_f0_target_mean", style.pitch_hz);
  if (style.pitch_range > 0)
    feat_set_float(utt->features, "int_f0_target_stddev", style.pitch_range);
  // Stretch is always set, unlike pitch; voices meant to keep their pace use 1.00.
  feat_set_float(utt->features, "duration_stretch", style.stretch);
  if (utt_synth(utt.get()) == nullptr)
    throw std::runtime_error("Flite could not synthesise the sentence");
  const cst_wave* w = utt_wave(utt.get());
  if (w == nullptr) throw std::runtime_error("Flite produced no audio");
  out.sample_rate = w->sample_rate;
  // The wave is read from the utterance, which is deleted on return, so the samples are copied out
  // here.
  out.samples.assign(w->samples, w->samples + w->num_samples);
  return out;
}

}  // namespace velmora::engine
