/*
 * Reads the page's partial menu update into a MenuPatch and merges it into the stored MenuState;
 * parsing walks a table of JSON names paired with member pointers, and apply copies only the
 * fields present.
 */
#include "menu/menu_state.hpp"

#include <array>
#include <utility>

namespace velmora::host::menu {

namespace {

using Field = std::optional<bool> MenuPatch::*;
// A MenuPatch member missing from this table is never read from JSON.
constexpr std::array<std::pair<const char*, Field>, 7> kFields{{
    {"signedIn", &MenuPatch::signedIn},
    {"hasWorkspace", &MenuPatch::hasWorkspace},
    {"inCall", &MenuPatch::inCall},
    {"muted", &MenuPatch::muted},
    {"cameraOff", &MenuPatch::cameraOff},
    {"captions", &MenuPatch::captions},
    {"transcript", &MenuPatch::transcript},
}};

}  // namespace

std::variant<MenuPatch, std::string> parse_menu_patch(const Json& patch) {
  if (!patch.is_object()) return std::string("patch must be an object");
  MenuPatch out;
  for (const auto& [name, field] : kFields) {
    const auto it = patch.find(name);
    if (it == patch.end()) continue;
    // Stops at the first non-boolean field in table order, discarding any fields already read.
    if (!it->is_boolean()) return "patch field \"" + std::string(name) + "\" must be a boolean";
    out.*field = it->get<bool>();
  }
  return out;
}

void apply(MenuState& s, const MenuPatch& p) {
  if (p.signedIn) s.signedIn = *p.signedIn;
  if (p.hasWorkspace) s.hasWorkspace = *p.hasWorkspace;
  if (p.inCall) s.inCall = *p.inCall;
  if (p.muted) s.muted = *p.muted;
  if (p.cameraOff) s.cameraOff = *p.cameraOff;
  if (p.captions) s.captions = *p.captions;
  if (p.transcript) s.transcript = *p.transcript;
}

}  // namespace velmora::host::menu
