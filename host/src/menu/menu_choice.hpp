// What the host does when an item of the application menu or the tray menu is chosen.
#pragma once

#include <functional>
#include <string>

#include "app/app_state.hpp"
#include "platform/services.hpp"
#include "platform/window.hpp"

namespace velmora::host::menu {

inline constexpr double kZoomStep = 0.1;
inline constexpr double kZoomMin = 0.6;
inline constexpr double kZoomMax = 2.0;

double zoom_in(double factor);   // + 0.1, at most 2.0
double zoom_out(double factor);  // - 0.1, at least 0.6

struct MenuContext {
  AppState& state;
  platform::Windows& windows;
  platform::EventSink& events;
  platform::Opener& opener;
  std::string site;                        // the product web site, no trailing slash
  std::string support_url;                 // a mailto: address
  std::function<void()> quit;              // ends the application with code 0
  std::function<void(double)> apply_zoom;  // sets the web view's zoom
};

// Main thread. Quit during an interview asks the room to end it instead; zoom, the web site,
// support and "Open Velmora" are the host's own; every other id goes to the page as `menu`.
void handle_menu_choice(const std::string& id, MenuContext& context);

}  // namespace velmora::host::menu
