// The operating system's side of the engine supervisor, built by the platform backend.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/engine_system.hpp"

namespace velmora::host::platform {

std::unique_ptr<engine::EngineSystem> make_engine_system();

// The folder holding the running executable, when the system can tell.
std::optional<std::filesystem::path> executable_directory();

}  // namespace velmora::host::platform
