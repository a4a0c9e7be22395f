/*
 * Checks the WAV helpers: 16-bit PCM encoding and decoding keep the rate and length, out-of-range
 * samples are clipped, short or foreign data is refused, and resampling scales the length by the
 * ratio of rates.
 */
#include "velmora/common/wav.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Wav, Pcm16RoundTripKeepsRateAndShape) {
  std::vector<float> tone(1600);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
  const std::string bytes = velmora::wav::encode_pcm16(tone, 16000);
  // A 44-byte header followed by two bytes per sample, so 1600 samples give 3244 bytes.
  ASSERT_EQ(bytes.size(), 44 + tone.size() * 2);
  const auto audio = velmora::wav::decode(bytes);
  ASSERT_TRUE(audio.has_value());
  EXPECT_EQ(audio->sample_rate, 16000);
  ASSERT_EQ(audio->samples.size(), tone.size());
  // The 1e-4 tolerance is looser than one 16-bit step, about 3e-5, so only rounding is allowed.
  for (std::size_t i = 0; i < tone.size(); ++i) EXPECT_NEAR(audio->samples[i], tone[i], 1e-4);
}

TEST(Wav, ClipsOutOfRangeAndNonFiniteSamples) {
  // 2.0 and -3.0 are clamped to full scale, and NaN must come back as exactly zero.
  const auto audio = velmora::wav::decode(velmora::wav::encode_pcm16(std::vector<float>{2.0f, -3.0f, NAN}, 8000));
  ASSERT_TRUE(audio.has_value());
  EXPECT_NEAR(audio->samples[0], 1.0f, 1e-3);
  EXPECT_NEAR(audio->samples[1], -1.0f, 1e-3);
  EXPECT_EQ(audio->samples[2], 0.0f);
}

TEST(Wav, RejectsTruncatedAndForeignData) {
  const std::string good = velmora::wav::encode_pcm16(std::vector<float>(10, 0.1f), 16000);
  // Thirty bytes is shorter than the 44-byte header, so nothing can be decoded.
  EXPECT_FALSE(velmora::wav::decode(good.substr(0, 30)).has_value());
  EXPECT_FALSE(velmora::wav::decode("not a wav file at all").has_value());
  // A data chunk that claims more than exists is read as far as it goes.
  const auto partial = velmora::wav::decode(good.substr(0, 44 + 8));
  ASSERT_TRUE(partial.has_value());
  // The eight bytes after the header hold four 16-bit samples, although the header announces ten.
  EXPECT_EQ(partial->samples.size(), 4u);
}

TEST(Wav, ResampleScalesLength) {
  const std::vector<float> in(22050, 0.25f);
  // One second at 22050 Hz must become one second at 16000 Hz; equal rates keep the length.
  EXPECT_EQ(velmora::wav::resample(in, 22050, 16000).size(), 16000u);
  EXPECT_EQ(velmora::wav::resample(in, 16000, 16000).size(), in.size());
}

}  // namespace
