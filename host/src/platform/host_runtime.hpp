// Entry into the platform backend: builds the window, the web view and the services, and
// runs the event loop until the application exits.
#pragma once

#include <functional>
#include <memory>

#include "engine/engine_address.hpp"
#include "engine/supervisor.hpp"

namespace velmora::host::platform {

struct HostSetup {
  engine::EngineAddress engine_address;
  // Builds the engine supervisor; `listener` forwards status changes to the page and may be
  // called from any thread.
  std::function<std::shared_ptr<engine::Supervisor>(const engine::EngineAddress&,
                                                    engine::StatusListener listener)>
      make_supervisor;
};

// Returns the process exit code.
int run_host(int argc, char** argv, HostSetup setup);

}  // namespace velmora::host::platform
