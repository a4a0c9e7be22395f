// Serving every file of the embedded web build from the store (lookup and brotli
// decompression) against reading the same files uncompressed from disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/asset_store.hpp"

namespace {

using velmora::host::AssetStore;

std::vector<std::string> keys(const AssetStore& store) {
  std::vector<std::string> out;
  for (const auto& e : store.entries()) out.emplace_back(e.key);
  return out;
}

std::uint64_t total_bytes(const AssetStore& store) {
  std::uint64_t n = 0;
  for (const auto& e : store.entries()) n += e.original_size;
  return n;
}

void BM_ServeWholeBuildFromStore(benchmark::State& state) {
  const AssetStore store = velmora::host::embedded_assets();
  const auto paths = keys(store);
  for (auto _ : state) {
    for (const auto& p : paths) {
      auto answer = store.serve(p);
      benchmark::DoNotOptimize(answer.body.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(store)));
  state.counters["files"] = static_cast<double>(paths.size());
}
BENCHMARK(BM_ServeWholeBuildFromStore)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same files read from the web build folder. Warm: from the page cache, as on a
// machine that just read them. Cold: each file's cached pages are dropped first (only
// those files', with posix_fadvise; the machine's other caches stay), as on a first start.
void read_whole_build(benchmark::State& state, bool cold) {
  const AssetStore store = velmora::host::embedded_assets();
  std::vector<std::string> files;
  for (const auto& k : keys(store)) files.push_back(std::string(VELMORA_RENDERER_DIR) + k);
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      for (const auto& f : files) {
        const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
          ::fdatasync(fd);
          ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
          ::close(fd);
        }
      }
      state.ResumeTiming();
    }
    for (const auto& f : files) {
      const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        state.SkipWithError(
            ("cannot open " + f + " (the web build changed since the host was built?)").c_str());
        return;
      }
      std::vector<std::uint8_t> body(static_cast<std::size_t>(std::filesystem::file_size(f)));
      std::size_t got = 0;
      while (got < body.size()) {
        const auto n = ::read(fd, body.data() + got, body.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      ::close(fd);
      benchmark::DoNotOptimize(body.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(store)));
}

void BM_ReadWholeBuildFromDiskWarm(benchmark::State& state) {
  read_whole_build(state, false);
}
BENCHMARK(BM_ReadWholeBuildFromDiskWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadWholeBuildFromDiskCold(benchmark::State& state) {
  read_whole_build(state, true);
}
BENCHMARK(BM_ReadWholeBuildFromDiskCold)->Unit(benchmark::kMillisecond)->UseRealTime();

// The start page alone: what the first paint waits for.
void BM_ServeStartPage(benchmark::State& state) {
  const AssetStore store = velmora::host::embedded_assets();
  for (auto _ : state) {
    auto answer = store.serve("/index.html");
    benchmark::DoNotOptimize(answer.body.data());
  }
}
BENCHMARK(BM_ServeStartPage)->Unit(benchmark::kMicrosecond);

}  // namespace
