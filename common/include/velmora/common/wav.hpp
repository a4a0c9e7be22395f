#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::wav {

struct Audio {
  int sample_rate = 16000;
  std::vector<float> samples;  // mono, -1..1
};

// 16-bit PCM mono RIFF/WAVE; samples outside -1..1 are clipped.
std::string encode_pcm16(const std::vector<float>& samples, int sample_rate);
std::string encode_pcm16(const std::vector<std::int16_t>& samples, int sample_rate);

// Reads PCM 8/16/24/32-bit and IEEE float 32-bit, any channel count (mixed down to mono).
// Unknown chunks are skipped; a truncated or malformed file yields nullopt.
std::optional<Audio> decode(std::string_view bytes);

// Linear-interpolation resampler; good enough for speech at the rates used here.
std::vector<float> resample(const std::vector<float>& in, int from_rate, int to_rate);

}  // namespace velmora::wav
