/*
 * Checks that the Flite synthesizer gives every registered voice its own repeatable 16 kHz
 * sentence length and gives no audio when there is nothing to speak. It also checks that the
 * PocketSphinx recognizer finds key words in synthesized speech, returns empty text for silence or
 * no samples, and reports a missing model with a runtime_error that names the model package.
 * to_float turns synthesizer samples into the float form the recognizer takes.
 */
#include <gtest/gtest.h>

#include <set>

#include "asr/pocketsphinx_recognizer.hpp"
#include "tts/flite_synthesizer.hpp"
#include "voices/voices.hpp"

namespace velmora::engine {
namespace {

std::vector<float> to_float(const SpeechAudio& a) {
  std::vector<float> out;
  out.reserve(a.samples.size());
  // Dividing by 32768 puts 16-bit values into [-1, 1): -32768 becomes -1.0 and 16384 becomes 0.5.
  for (auto s : a.samples) out.push_back(static_cast<float>(s) / 32768.0f);
  return out;
}

// Flite's excitation is noisy, so two runs never match sample for sample; the length of a
// sentence is fixed by the voice and its pace, and tells the voices apart.
TEST(Voices, EveryVoiceIdSoundsDifferent) {
  FliteSynthesizer tts;
  constexpr const char* kText = "Thank you for joining us today.";
  std::set<std::size_t> lengths;
  for (const auto& v : all_voices()) {
    const auto audio = tts.synthesize(kText, v.id);
    EXPECT_EQ(audio.sample_rate, 16000) << v.id;
    // At 16000 Hz, 8000 samples is half a second, a floor that rules out clipped or empty output.
    EXPECT_GT(audio.samples.size(), 8000u) << v.id;
    // A second run must have the same length even though its samples differ.
    EXPECT_EQ(tts.synthesize(kText, v.id).samples.size(), audio.samples.size()) << v.id;
    lengths.insert(audio.samples.size());
  }
  EXPECT_EQ(all_voices().size(), 8u);
  // The set equals the voice count only if no two voices share a length: 8 voices need 8 distinct
  // lengths.
  EXPECT_EQ(lengths.size(), all_voices().size());
  // Unknown and custom voices speak with the default.
  EXPECT_EQ(tts.synthesize(kText, "custom").samples.size(),
            tts.synthesize(kText, kDefaultVoice).samples.size());
}

TEST(Voices, NothingSpeakableGivesNoAudio) {
  FliteSynthesizer tts;
  EXPECT_TRUE(tts.synthesize("   ", "alba").samples.empty());
  // Both inputs must give zero samples rather than noise or an error.
  EXPECT_TRUE(tts.synthesize("\xF0\x9F\x98\x80", "jean").samples.empty());
}

TEST(Recognition, RecognisesFliteSpeechAndNothingInSilence) {
  FliteSynthesizer tts;
  PocketSphinxRecognizer asr(VELMORA_ASR_MODEL_DIR);
  const auto speech =
      tts.synthesize("I have five years of experience building payment systems.", "alba");
  ASSERT_EQ(speech.sample_rate, Recognizer::kSampleRate);
  const auto text = asr.recognize(to_float(speech));
  for (const char* word : {"five", "years", "experience", "payment"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word << " not in: " << text;
  }
  // 16000 zeros is one second of silence at the recognizer's rate.
  EXPECT_EQ(asr.recognize(std::vector<float>(16000, 0.0f)), "");
  EXPECT_EQ(asr.recognize(std::vector<float>{}), "");
}

TEST(Recognition, MissingModelIsReportedClearly) {
  try {
    PocketSphinxRecognizer asr("/nonexistent/model");
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("pocketsphinx-en-us"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace velmora::engine
