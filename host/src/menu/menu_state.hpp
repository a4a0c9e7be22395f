// The menu state the page keeps current with `set_menu_state`.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "bridge/json.hpp"

namespace velmora::host::menu {

struct MenuState {
  bool signedIn = false;
  bool hasWorkspace = false;
  bool inCall = false;
  bool muted = false;
  bool cameraOff = false;
  bool captions = true;
  bool transcript = true;
};

// Each field the patch names, nothing for the others.
struct MenuPatch {
  std::optional<bool> signedIn, hasWorkspace, inCall, muted, cameraOff, captions, transcript;
};

// Reads a patch object: unknown fields are ignored; a known field that is not a boolean is an
// error (the returned string). Duplicate fields are refused earlier, when the message is
// parsed (see bridge/message.hpp), since a parsed object can no longer show them.
std::variant<MenuPatch, std::string> parse_menu_patch(const Json& patch);

// Copies every field the patch holds.
void apply(MenuState& state, const MenuPatch& patch);

}  // namespace velmora::host::menu
