// What the main window's close button does.
#pragma once

#include "app/app_state.hpp"

namespace velmora::host {

enum class CloseAction {
  hide,                 // the app keeps running in the tray
  ask_to_end_interview  // emit `menu` "end"; the window stays open
};

// The close never closes: during an interview the room is asked to end it instead.
inline CloseAction on_close_requested(AppState& state) {
  return state.menu.get().inCall ? CloseAction::ask_to_end_interview : CloseAction::hide;
}

}  // namespace velmora::host
