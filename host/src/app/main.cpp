// velmora: the desktop host.
#include <memory>

#include "engine/engine_address.hpp"
#include "engine/undecided_supervisor.hpp"
#include "platform/host_runtime.hpp"

int main(int argc, char** argv) {
  using namespace velmora::host;
  platform::HostSetup setup;
  setup.engine_address = engine::engine_address_from_environment();
  setup.make_supervisor = [](const engine::EngineAddress& address, engine::StatusListener) {
    return std::make_shared<engine::UndecidedSupervisor>(address);
  };
  return platform::run_host(argc, argv, std::move(setup));
}
