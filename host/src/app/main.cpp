// velmora: the desktop host.
#include <cstdlib>
#include <memory>

#include "engine/engine_address.hpp"
#include "engine/engine_dir.hpp"
#include "engine/engine_supervisor.hpp"
#include "platform/engine_system.hpp"
#include "platform/host_runtime.hpp"

int main(int argc, char** argv) {
  using namespace velmora::host;
  platform::HostSetup setup;
  // The engine address comes from the environment, and the factory below receives it again from
  // run_host.
  setup.engine_address = engine::engine_address_from_environment();
  setup.make_supervisor = [](const engine::EngineAddress& address,
                             engine::StatusListener listener) {
    // The variable is read each time the factory runs. When it is unset it is passed as nullopt,
    // alongside the executable's folder and the build's development folder.
    const char* dir_var = std::getenv("VELMORA_ENGINE_DIR");
    engine::SupervisorConfig config{
        address,
        engine::engine_dir_candidates(dir_var ? std::optional<std::string>(dir_var) : std::nullopt,
                                      platform::executable_directory(), VELMORA_ENGINE_DEV_DIR),
        {}};
    // The supervisor takes ownership of the config, a platform engine system and the listener
    // handed in by run_host.
    return std::make_shared<engine::EngineSupervisor>(
        std::move(config), platform::make_engine_system(), std::move(listener));
  };
  return platform::run_host(argc, argv, std::move(setup));
}
