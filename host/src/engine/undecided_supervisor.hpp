// A supervisor that has not decided anything about the engine: its state stays `checking`.
// It never probes, launches or stops a process, so it can never claim an engine is ready.
#pragma once

#include "engine/engine_address.hpp"
#include "engine/supervisor.hpp"

namespace velmora::host::engine {

class UndecidedSupervisor final : public Supervisor {
 public:
  explicit UndecidedSupervisor(const EngineAddress& address) : url_(address.url) {}

  EngineStatus status() override { return {EngineState::checking, url_, false, std::nullopt}; }
  EngineStatus ensure() override { return status(); }
  EngineStatus restart() override { return status(); }
  std::string log() override { return {}; }
  void stop() override {}

 private:
  std::string url_;
};

}  // namespace velmora::host::engine
