// Keeps the local voice engine running: finds it, starts it when nothing answers at its
// address, waits for it, watches it, restarts it on request, keeps its last output lines and
// stops it at exit. Every change is published as an engine status.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_address.hpp"
#include "engine/engine_system.hpp"
#include "engine/supervisor.hpp"

namespace velmora::host::engine {

inline constexpr std::string_view kMissingText =
    "The voice engine isn't installed on this computer.";
inline constexpr std::string_view kCouldNotStartText = "The voice engine couldn't start: ";
inline constexpr std::string_view kTooSlowText = "The voice engine took too long to start.";
inline constexpr std::string_view kStoppedUnexpectedlyText =
    "The voice engine stopped unexpectedly.";

// "The voice engine stopped (exit code {code})." with the code as a signed 32-bit number,
// so a 32-bit status such as 3221225477 reads -1073741819.
std::string exit_code_detail(std::int64_t code);

struct SupervisorTimings {
  std::chrono::milliseconds wait_limit{180'000};
  std::chrono::milliseconds poll{1'000};
  std::chrono::milliseconds monitor{5'000};
  std::chrono::milliseconds restart_pause{800};
};

struct SupervisorConfig {
  EngineAddress address;
  std::vector<std::filesystem::path> candidates;  // engine directories, in order
  SupervisorTimings timings;                      // shorter only in tests
};

class EngineSupervisor final : public Supervisor {
 public:
  EngineSupervisor(SupervisorConfig config, std::unique_ptr<EngineSystem> system,
                   StatusListener listener);
  // Stops an engine it started and ends its monitor.
  ~EngineSupervisor() override;
  EngineSupervisor(const EngineSupervisor&) = delete;
  EngineSupervisor& operator=(const EngineSupervisor&) = delete;

  EngineStatus status() override;
  EngineStatus ensure() override;
  EngineStatus restart() override;
  std::string log() override;
  // The exit hook: no launch is decided after this; waiting callers return at once.
  void stop() override;

 private:
  struct Core;
  struct Record;

  EngineStatus wait_for_ready();
  // Ends the process this host started; `closing` also ends every wait and later launch.
  void stop_process(bool closing);
  void start_monitor();
  void monitor_loop();
  void start_readers(std::unique_ptr<ByteStream> output, std::unique_ptr<ByteStream> errors,
                     std::uint64_t generation);
  // Runs `change` on the record under its lock; when it returns true, publishes the
  // snapshot taken right after it. Returns that snapshot either way.
  template <class Change>
  EngineStatus update(Change&& change);
  // Sleeps up to `duration`, returning early once the host is closing or `until` holds.
  template <class Pred>
  void sleep_for(std::chrono::milliseconds duration, Pred until);

  SupervisorConfig config_;
  std::unique_ptr<EngineSystem> system_;
  StatusListener listener_;
  std::shared_ptr<Core> core_;
  // Keeps events in the order of the changes they describe.
  std::mutex emit_mutex_;
  std::thread monitor_;
};

}  // namespace velmora::host::engine
