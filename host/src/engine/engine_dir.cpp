/*
 * Builds the ordered list of folders that may hold the engine, picks the first with run_server.py,
 * and chooses how to start the engine there: a native executable, the virtual environment's
 * Python, or uv.
 */
#include "engine/engine_dir.hpp"

#include <unistd.h>

#include <system_error>

namespace velmora::host::engine {

namespace fs = std::filesystem;

std::vector<fs::path> engine_dir_candidates(const std::optional<std::string>& engine_dir_var,
                                            const std::optional<fs::path>& executable_dir,
                                            const fs::path& development_dir) {
  std::vector<fs::path> out;
  // An empty value names no folder (it would otherwise mean the working directory).
  if (engine_dir_var && !engine_dir_var->empty()) {
    std::error_code ec;
    // If the absolute path cannot be formed, the value is kept as given rather than dropped.
    auto dir = fs::absolute(fs::path(*engine_dir_var), ec);
    out.push_back(ec ? fs::path(*engine_dir_var) : dir);
  }
  if (executable_dir) out.push_back(*executable_dir / "engine");
  if (!development_dir.empty()) out.push_back(development_dir);
  return out;
}

std::optional<fs::path> find_engine_dir(const std::vector<fs::path>& candidates) {
  for (const auto& dir : candidates) {
    std::error_code ec;
    // A check that fails with an error counts as no file, and the search moves on to the next
    // folder.
    if (fs::is_regular_file(dir / "run_server.py", ec)) return dir;
  }
  return std::nullopt;
}

LaunchCommand launch_command_for(const fs::path& engine_dir) {
  LaunchCommand command;
  command.working_dir = engine_dir;
  command.extra_env = {{"PYTHONUNBUFFERED", "1"}};
  std::error_code ec;
  const auto native = engine_dir / "velmora-engine";
  const auto venv_python = engine_dir / ".venv" / "bin" / "python";
  // access() tests the executable bit, so a velmora-engine without it falls through to the Python
  // choices.
  if (fs::is_regular_file(native, ec) && ::access(native.c_str(), X_OK) == 0) {
    command.program = native;
  } else if (fs::exists(venv_python, ec)) {
    command.program = venv_python;
    command.args = {"run_server.py"};
  } else {
    command.program = "uv";
    command.args = {"run", "run_server.py"};
  }
  return command;
}

}  // namespace velmora::host::engine
