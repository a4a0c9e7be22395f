// The one record of shared mutable state the host keeps for the life of the process.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/guarded.hpp"
#include "engine/engine_address.hpp"
#include "engine/supervisor.hpp"
#include "menu/menu_state.hpp"
#include "platform/keep_awake.hpp"

namespace velmora::host {

// Fixed at start-up; the supervisor guards its own record with its own lock.
struct EngineHandle {
  engine::EngineAddress address;
  std::shared_ptr<engine::Supervisor> supervisor;
};

struct AppState {
  explicit AppState(EngineHandle handle) : engine(std::move(handle)) {}

  const EngineHandle engine;
  Guarded<double> zoom{1.0};
  Guarded<std::optional<std::string>> pending_link;
  // Present exactly while an interview keeps the computer awake; releasing = destroying.
  Guarded<std::unique_ptr<platform::KeepAwakeRequest>> keep_awake;
  Guarded<menu::MenuState> menu;
};

}  // namespace velmora::host
