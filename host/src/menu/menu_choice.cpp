/*
 * Maps a chosen menu id either to the host's own action or to a `menu` event for the page; zoom
 * steps are clamped and stored in shared state before the window applies them.
 */
#include "menu/menu_choice.hpp"

#include <algorithm>

namespace velmora::host::menu {

double zoom_in(double factor) {
  return std::min(factor + kZoomStep, kZoomMax);
}
double zoom_out(double factor) {
  return std::max(factor - kZoomStep, kZoomMin);
}

namespace {

void bring_to_front(MenuContext& c) {
  if (auto* window = c.windows.main_window()) window->bring_to_front();
}

void set_zoom(MenuContext& c, double (*step)(double)) {
  // A null step means reset, so the stored factor becomes 1.0; zooming in from 1.95 gives
  // min(2.05, 2.0) = 2.0.
  const double factor = c.state.zoom.with([&](double& z) { return z = step ? step(z) : 1.0; });
  // The factor changes even without a window; applying it is the window's business.
  if (c.apply_zoom) c.apply_zoom(factor);
}

}  // namespace

void handle_menu_choice(const std::string& id, MenuContext& c) {
  if (id == "tray-open") {
    bring_to_front(c);
  } else if (id == "quit" || id == "tray-quit") {
    if (c.state.menu.get().inCall) {
      bring_to_front(c);
      c.events.emit("menu", "end");
    } else {
      c.quit();
    }
  } else if (id == "zoom-in") {
    set_zoom(c, &zoom_in);
  } else if (id == "zoom-out") {
    set_zoom(c, &zoom_out);
  } else if (id == "zoom-reset") {
    set_zoom(c, nullptr);
  } else if (id == "support") {
    c.opener.open(c.support_url);  // failures are ignored
  } else if (id.starts_with("open:")) {
    // The text after "open:" is appended to the site, so "open:/help" opens the site followed by
    // "/help".
    c.opener.open(c.site + id.substr(5));
  } else {
    bring_to_front(c);
    c.events.emit("menu", id);
  }
}

}  // namespace velmora::host::menu
