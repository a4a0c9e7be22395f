// Throughput of the shared codecs the engine uses on every audio clip.
#include <benchmark/benchmark.h>

#include <cmath>

#include "velmora/common/base64.hpp"
#include "velmora/common/wav.hpp"

namespace {

// Deterministic test signal: a sine of amplitude 0.3 advancing 0.07 radians per sample, so every
// run encodes the same unclipped input.
std::vector<float> speech_like(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = 0.3f * std::sin(0.07f * static_cast<float>(i));
  return v;
}

void BM_EncodeClip(benchmark::State& state) {
  const auto samples = speech_like(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const std::string wav = velmora::wav::encode_pcm16(samples, 16000);
    benchmark::DoNotOptimize(velmora::base64::encode(wav));
  }
  // Counts two bytes per sample, the PCM16 payload only, leaving out the header and the base64
  // growth.
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
// 48000 and 160000 samples: three and ten seconds at 16 kHz.
BENCHMARK(BM_EncodeClip)->Arg(16000 * 3)->Arg(16000 * 10);

}  // namespace
