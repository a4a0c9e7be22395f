// Figures for the voice engine, printed by Google Benchmark (no assertions):
//  - Synthesis/<voice>: Flite real-time factor (rtf = synthesis time / speech length);
//  - Recognition: PocketSphinx real-time factor on one thread;
//  - FirstAudio: the real engine process with a local streaming chat endpoint, time from
//    sending text-input to receiving the first audio message (budget: under 250 ms);
//  - MemoryPerSession: the engine's resident memory growth per bound session that has
//    spoken one reply.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "asr/pocketsphinx_recognizer.hpp"
#include "engine_harness.hpp"
#include "tts/flite_synthesizer.hpp"
#include "voices/voices.hpp"

namespace {

using namespace velmora::engine;
using namespace velmora::engine::testing;
using Clock = std::chrono::steady_clock;

// CPU time of the calling thread: on a shared, busy machine it shows what the work costs on
// one core, where wall time also counts waiting for a core.
double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

constexpr const char* kSentence =
    "I have five years of experience building payment systems and I led a team of four engineers.";

void BM_Synthesis(benchmark::State& state, std::string_view voice) {
  FliteSynthesizer tts;
  double audio_seconds = 0;
  double busy_seconds = 0;
  double cpu_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const double c0 = thread_cpu_seconds();
    const auto audio = tts.synthesize(kSentence, voice);
    cpu_seconds += thread_cpu_seconds() - c0;
    busy_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    audio_seconds += static_cast<double>(audio.samples.size()) / audio.sample_rate;
  }
  state.counters["rtf"] = busy_seconds / audio_seconds;
  state.counters["rtf_cpu"] = cpu_seconds / audio_seconds;
  state.counters["audio_s"] = audio_seconds / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(BM_Synthesis, alba_slt, "alba")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Synthesis, marius_awb, "marius")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Synthesis, javert_rms, "javert")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Synthesis, jean_kal, "jean")->Unit(benchmark::kMillisecond);

void BM_Recognition(benchmark::State& state) {
  FliteSynthesizer tts;
  const auto speech = tts.synthesize(kSentence, "alba");
  std::vector<float> samples;
  for (auto s : speech.samples) samples.push_back(static_cast<float>(s) / 32768.0f);
  PocketSphinxRecognizer asr(VELMORA_ASR_MODEL_DIR);
  asr.warm_up();
  const double audio_seconds = static_cast<double>(samples.size()) / Recognizer::kSampleRate;
  double busy = 0;
  double cpu = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const double c0 = thread_cpu_seconds();
    benchmark::DoNotOptimize(asr.recognize(samples));
    cpu += thread_cpu_seconds() - c0;
    busy += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const double total_audio = audio_seconds * static_cast<double>(state.iterations());
  state.counters["rtf"] = busy / total_audio;
  state.counters["rtf_cpu"] = cpu / total_audio;
  state.counters["audio_s"] = audio_seconds;
}
BENCHMARK(BM_Recognition)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FirstAudio(benchmark::State& state) {
  FakeChat chat;
  EngineProcess engine;
  WsClient ws(engine.port());
  if (ws.start_session(chat.base_url("reply")) != "interview-session-ready") {
    state.SkipWithError("the engine refused the session");
    return;
  }
  ws.send({{"type", "text-input"}, {"text", "[[VELMORA:START]]"}, {"images", json::array()}});
  ws.read_chain();  // warm up: first connection to the endpoint, first synthesis
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ws.send(
        {{"type", "text-input"}, {"text", "[[TYPED]] Tell me more."}, {"images", json::array()}});
    if (!ws.wait_for("audio")) {
      state.SkipWithError("no audio arrived");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    ws.read_chain();
  }
}
BENCHMARK(BM_FirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MemoryPerSession(benchmark::State& state) {
  const auto sessions = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    FakeChat chat;
    EngineProcess engine;
    {
      // One session first, so that models, pools and first-use buffers are counted as base.
      WsClient warm(engine.port());
      warm.start_session(chat.base_url("reply"));
      warm.send({{"type", "text-input"}, {"text", "[[VELMORA:START]]"}, {"images", json::array()}});
      warm.read_chain();
    }
    // The engine loads its speech recogniser in the background after start; wait until its
    // memory has settled so that the load is not counted against the sessions.
    long before = engine.rss_kib();
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const long now = engine.rss_kib();
      if (now == before) break;
      before = now;
    }
    std::vector<std::unique_ptr<WsClient>> clients;
    for (std::size_t i = 0; i < sessions; ++i) {
      auto ws = std::make_unique<WsClient>(engine.port());
      ws->start_session(chat.base_url("reply"));
      ws->send({{"type", "text-input"}, {"text", "[[VELMORA:START]]"}, {"images", json::array()}});
      ws->read_chain();
      clients.push_back(std::move(ws));
    }
    const long after = engine.rss_kib();
    state.counters["base_MiB"] = static_cast<double>(before) / 1024.0;
    state.counters["KiB_per_session"] =
        static_cast<double>(after - before) / static_cast<double>(sessions);
  }
}
BENCHMARK(BM_MemoryPerSession)->Arg(20)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
