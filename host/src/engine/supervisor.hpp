// The seam between the host and whatever keeps the voice engine running.
//
// The bridge's engine commands, the start-up thread and the exit hook only talk to this
// interface. Implementations own the engine record and its lock, and publish every state
// change through the StatusListener they were given (from any thread; the listener
// forwards to the page on the main thread).
#pragma once

#include <functional>
#include <string>

#include "engine/engine_status.hpp"

namespace velmora::host::engine {

using StatusListener = std::function<void(const EngineStatus&)>;

class Supervisor {
 public:
  virtual ~Supervisor() = default;

  // A snapshot of the record; never blocks on the engine.
  virtual EngineStatus status() = 0;
  // Makes sure an engine answers; may block for a long time (callers run it off the main
  // thread) and always ends in a status, never an exception.
  virtual EngineStatus ensure() = 0;
  // Stops an engine this host started, then ensures again. Blocks like ensure().
  virtual EngineStatus restart() = 0;
  // The engine's recent output, lines joined with '\n', oldest first; "" when empty.
  virtual std::string log() = 0;
  // Terminates the engine process if this host started it. Called by the exit hook on the
  // main thread before the host waits for its worker threads, so it must also release any
  // caller blocked in ensure() or restart().
  virtual void stop() = 0;
};

}  // namespace velmora::host::engine
