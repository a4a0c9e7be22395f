#include "engine/engine_supervisor.hpp"

#include <array>
#include <utility>

#include "engine/engine_dir.hpp"
#include "engine/engine_output.hpp"

namespace velmora::host::engine {

std::string exit_code_detail(std::int64_t code) {
  const auto signed32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(code));
  return "The voice engine stopped (exit code " + std::to_string(signed32) + ").";
}

struct EngineSupervisor::Record {
  std::unique_ptr<EngineProcess> process;
  EngineState state = EngineState::checking;
  bool owned = false;
  std::optional<std::string> detail;
  LogRing log;
  bool monitor_started = false;
  // Bumped at every launch, so a reader of an earlier process no longer adds lines.
  std::uint64_t generation = 0;
  // Bumped at every announced change, so the monitor can tell its probe is out of date.
  std::uint64_t changes = 0;
};

// Shared with the log readers, which may outlive the supervisor by a moment.
struct EngineSupervisor::Core {
  std::mutex mutex;
  std::condition_variable changed;
  Record record;
  bool closing = false;
};

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

EngineSupervisor::EngineSupervisor(SupervisorConfig config, std::unique_ptr<EngineSystem> system,
                                   StatusListener listener)
    : config_(std::move(config)),
      system_(std::move(system)),
      listener_(std::move(listener)),
      core_(std::make_shared<Core>()) {}

EngineSupervisor::~EngineSupervisor() {
  stop();
  if (monitor_.joinable()) monitor_.join();
}

EngineStatus EngineSupervisor::status() {
  std::lock_guard lock(core_->mutex);
  const auto& r = core_->record;
  return {r.state, config_.address.url, r.owned, r.detail};
}

template <class Change>
EngineStatus EngineSupervisor::update(Change&& change) {
  std::lock_guard order(emit_mutex_);
  EngineStatus snapshot;
  bool changed;
  {
    std::lock_guard lock(core_->mutex);
    auto& r = core_->record;
    changed = change(r);
    if (changed) ++r.changes;
    snapshot = {r.state, config_.address.url, r.owned, r.detail};
  }
  core_->changed.notify_all();
  if (changed && listener_) listener_(snapshot);
  return snapshot;
}

template <class Pred>
void EngineSupervisor::sleep_for(std::chrono::milliseconds duration, Pred until) {
  std::unique_lock lock(core_->mutex);
  core_->changed.wait_for(lock, duration, [&] { return core_->closing || until(core_->record); });
}

EngineStatus EngineSupervisor::ensure() {
  bool already_starting;
  {
    std::lock_guard lock(core_->mutex);
    const auto& r = core_->record;
    // After the exit hook nothing new is decided.
    if (core_->closing) return {r.state, config_.address.url, r.owned, r.detail};
    already_starting = r.state == EngineState::starting;
  }
  // Another caller is launching the engine: wait for that launch.
  if (already_starting) return wait_for_ready();

  if (system_->probe(config_.address.host, config_.address.port)) {
    auto s = update([](Record& r) {
      r.state = EngineState::ready;
      r.owned = r.process != nullptr;
      r.detail.reset();
      return true;
    });
    start_monitor();
    return s;
  }
  const auto dir = find_engine_dir(config_.candidates);
  if (!dir) {
    return update([](Record& r) {
      r.state = EngineState::missing;
      r.owned = false;
      r.detail = std::string(kMissingText);
      return true;
    });
  }
  const LaunchCommand command = launch_command_for(*dir);

  // Setting `starting` is the decision to launch, taken under the lock: whoever finds it
  // already set waits for that launch instead.
  bool launch = false;
  update([&](Record& r) {
    if (core_->closing || r.state == EngineState::starting) return false;
    r.state = EngineState::starting;
    r.owned = true;
    r.detail.reset();
    launch = true;
    return true;
  });
  if (!launch) return wait_for_ready();

  auto launched = system_->launch(command);
  if (auto* error = std::get_if<std::string>(&launched)) {
    return update([&](Record& r) {
      r.state = EngineState::error;
      r.owned = false;
      r.detail = std::string(kCouldNotStartText) + *error;
      return true;
    });
  }
  auto process = std::move(std::get<std::unique_ptr<EngineProcess>>(launched));
  auto output = process->take_output();
  auto errors = process->take_error();
  std::unique_ptr<EngineProcess> previous;
  bool closing;
  std::uint64_t generation;
  {
    std::lock_guard lock(core_->mutex);
    auto& r = core_->record;
    r.log.clear();
    generation = ++r.generation;
    closing = core_->closing;
    if (closing) {
      // Stopped like any engine this host started, below; not announced.
      r.state = EngineState::stopped;
    } else {
      previous = std::exchange(r.process, std::move(process));
    }
  }
  core_->changed.notify_all();
  start_readers(std::move(output), std::move(errors), generation);
  if (closing) {
    // The host began to exit while this launch was under way: the engine must not
    // outlive it.
    process->terminate_and_wait();
    return status();
  }
  // A process kept from an earlier failed start (too slow, or no longer answering) would
  // otherwise hold the port and outlive its handle.
  if (previous) previous->terminate_and_wait();
  return wait_for_ready();
}

EngineStatus EngineSupervisor::wait_for_ready() {
  const auto began = Clock::now();
  for (;;) {
    if (Clock::now() - began >= config_.timings.wait_limit) {
      return update([](Record& r) {
        if (r.state != EngineState::starting) return false;
        // The process is left running; a restart or the exit stops it.
        r.state = EngineState::error;
        r.detail = std::string(kTooSlowText);
        return true;
      });
    }
    sleep_for(config_.timings.poll,
              [](const Record& r) { return r.state != EngineState::starting; });

    std::optional<int> exit_code;
    auto s = update([&](Record& r) {
      if (!r.process) return false;
      exit_code = r.process->exited();
      if (!exit_code) return false;
      r.process.reset();
      r.state = EngineState::error;
      r.owned = false;
      r.detail = exit_code_detail(*exit_code);
      return true;
    });
    if (exit_code) return s;

    bool closing;
    {
      std::lock_guard lock(core_->mutex);
      closing = core_->closing;
    }
    if (s.state != EngineState::starting || closing) return s;

    if (system_->probe(config_.address.host, config_.address.port)) {
      auto ready = update([](Record& r) {
        if (r.state != EngineState::starting) return false;
        r.state = EngineState::ready;
        r.owned = true;
        return true;
      });
      if (ready.state == EngineState::ready) start_monitor();
      return ready;
    }
  }
}

void EngineSupervisor::start_monitor() {
  {
    std::lock_guard lock(core_->mutex);
    if (core_->record.monitor_started || core_->closing) return;
    core_->record.monitor_started = true;
  }
  monitor_ = std::thread([this] { monitor_loop(); });
}

void EngineSupervisor::monitor_loop() {
  for (;;) {
    sleep_for(config_.timings.monitor, [](const Record&) { return false; });
    EngineState state;
    std::uint64_t seen;
    {
      std::lock_guard lock(core_->mutex);
      if (core_->closing) return;
      state = core_->record.state;
      seen = core_->record.changes;
    }
    if (state != EngineState::ready) continue;
    if (system_->probe(config_.address.host, config_.address.port)) continue;
    update([seen](Record& r) {
      // A restart may have moved on (even to a new `ready`) while the probe ran.
      if (r.state != EngineState::ready || r.changes != seen) return false;
      r.state = EngineState::error;
      r.detail = std::string(kStoppedUnexpectedlyText);
      return true;
    });
  }
}

void EngineSupervisor::start_readers(std::unique_ptr<ByteStream> output,
                                     std::unique_ptr<ByteStream> errors, std::uint64_t generation) {
  std::array<std::unique_ptr<ByteStream>, 2> streams{std::move(output), std::move(errors)};
  for (auto& stream : streams) {
    if (!stream) continue;
    // Detached: a reader ends when its pipe closes, and shares only the record with the
    // supervisor, which may be gone by then.
    std::thread([core = core_, stream = std::move(stream), generation] {
      LineSplitter splitter;
      std::array<char, kReadBufferBytes> buffer;
      const LineSplitter::Sink sink = [&](std::string line) {
        std::lock_guard lock(core->mutex);
        if (core->record.generation == generation) core->record.log.append(std::move(line));
      };
      for (;;) {
        const auto n = stream->read(buffer);
        if (n <= 0) break;
        // After a line that is not UTF-8 nothing more is kept, but the pipe is still
        // drained, so the engine never blocks on a full pipe or dies of a closed one.
        if (!splitter.ended()) splitter.feed({buffer.data(), static_cast<std::size_t>(n)}, sink);
      }
      splitter.finish(sink);
    }).detach();
  }
}

void EngineSupervisor::stop_process(bool closing) {
  {
    std::lock_guard lock(core_->mutex);
    // Set with the state, so no waiter sees the host closing while the record still says
    // `starting`.
    if (closing) core_->closing = true;
    auto process = std::move(core_->record.process);
    if (process) {
      core_->record.state = EngineState::stopped;
      // Held while the process ends, so no ensure sees the dying engine as a stranger's.
      process->terminate_and_wait();
    }
  }
  core_->changed.notify_all();
}

void EngineSupervisor::stop() {
  stop_process(true);
}

EngineStatus EngineSupervisor::restart() {
  stop_process(false);
  sleep_for(config_.timings.restart_pause, [](const Record&) { return false; });
  bool closing;
  update([&](Record& r) {
    closing = core_->closing;
    if (closing) return false;
    r.state = EngineState::checking;
    r.owned = false;
    r.detail.reset();
    return true;
  });
  if (closing) return status();
  return ensure();
}

std::string EngineSupervisor::log() {
  std::lock_guard lock(core_->mutex);
  return core_->record.log.joined();
}

}  // namespace velmora::host::engine
