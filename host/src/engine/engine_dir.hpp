// Finding the engine directory and the command that starts the engine in it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_system.hpp"

namespace velmora::host::engine {

// In order: VELMORA_ENGINE_DIR when set (relative to the working directory), `engine` beside
// the executable when its folder is known, then the development location.
std::vector<std::filesystem::path> engine_dir_candidates(
    const std::optional<std::string>& engine_dir_var,
    const std::optional<std::filesystem::path>& executable_dir,
    const std::filesystem::path& development_dir);

// The first candidate that holds a file named run_server.py.
std::optional<std::filesystem::path> find_engine_dir(
    const std::vector<std::filesystem::path>& candidates);

// The native `velmora-engine` in the directory when it is an executable file; else the
// virtual environment's `.venv/bin/python run_server.py`; else `uv run run_server.py`
// through PATH. Always in the directory, with PYTHONUNBUFFERED=1.
LaunchCommand launch_command_for(const std::filesystem::path& engine_dir);

}  // namespace velmora::host::engine
