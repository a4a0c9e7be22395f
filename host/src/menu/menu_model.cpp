/*
 * Builds the menu tables from a MenuState: small helpers make each item kind, application_menu
 * assembles six menus in a fixed order, and tray_menu a short flat list. Interview items are
 * enabled only while inCall is true, while joining, navigation and account items are disabled
 * during a call; some items appear only with a workspace or a signed-in user. The result is plain
 * data compared by value, so equal states yield equal menus.
 */
#include "menu/menu_model.hpp"

namespace velmora::host::menu {

namespace {

// Enabled unless told otherwise; checked keeps its false default.
MenuItem action(std::string id, std::string label, std::string accel, bool enabled = true) {
  return {MenuItem::Kind::action, std::move(id), std::move(label), std::move(accel), enabled};
}

MenuItem check(std::string id, std::string label, std::string accel, bool enabled, bool checked) {
  return {MenuItem::Kind::check, std::move(id), std::move(label),
          std::move(accel),      enabled,       checked};
}

// Only the kind changes; id, label and accel stay empty.
MenuItem separator() {
  MenuItem item;
  item.kind = MenuItem::Kind::separator;
  return item;
}

// Standard items carry no id, since their behaviour comes from `which`, and they are always
// enabled.
MenuItem standard(Standard which, std::string label, std::string accel) {
  return {MenuItem::Kind::standard, {}, std::move(label), std::move(accel), true, false, which};
}

}  // namespace

std::vector<Menu> application_menu(const MenuState& s) {
  // Join, New Role, Sign Out and the view navigation switch off while an interview runs; the
  // Interview menu uses inCall directly instead.
  const bool idle = !s.inCall;
  std::vector<Menu> menus;

  Menu file{"File", {}};
  file.items.push_back(action("join", "Join an Interview\u2026", "<Control>j", idle));
  if (s.hasWorkspace) file.items.push_back(action("new-role", "New Role", "<Control>n", idle));
  file.items.push_back(separator());
  file.items.push_back(action("preferences", "Preferences", "<Control>comma"));
  if (s.signedIn) file.items.push_back(action("sign-out", "Sign Out", "", idle));
  file.items.push_back(separator());
  file.items.push_back(action("quit", "Exit", ""));
  menus.push_back(std::move(file));

  menus.push_back({"Edit",
                   {standard(Standard::undo, "Undo", "<Control>z"),
                    standard(Standard::redo, "Redo", "<Control><Shift>z"), separator(),
                    standard(Standard::cut, "Cut", "<Control>x"),
                    standard(Standard::copy, "Copy", "<Control>c"),
                    standard(Standard::paste, "Paste", "<Control>v"),
                    standard(Standard::select_all, "Select All", "<Control>a")}});

  Menu view{"View", {}};
  if (s.hasWorkspace) {
    view.items.push_back(action("go:/dashboard", "Overview", "<Control>1", idle));
    view.items.push_back(action("go:/dashboard/roles", "Roles", "<Control>2", idle));
    view.items.push_back(action("go:/dashboard/candidates", "Candidates", "<Control>3", idle));
    view.items.push_back(action("go:/dashboard/shortlist", "Shortlist", "<Control>4", idle));
    view.items.push_back(action("search", "Search\u2026", "<Control>k", idle));
    view.items.push_back(separator());
  }
  // Enabled only in a call, but the checked mark always follows the page's state, so outside a
  // call it shows the last value, greyed out.
  view.items.push_back(
      check("toggle-captions", "Captions", "<Control><Shift>c", s.inCall, s.captions));
  view.items.push_back(
      check("toggle-transcript", "Transcript", "<Control><Shift>t", s.inCall, s.transcript));
  view.items.push_back(separator());
  view.items.push_back(action("zoom-reset", "Actual Size", "<Control>0"));
  view.items.push_back(action("zoom-in", "Zoom In", "<Control>equal"));
  view.items.push_back(action("zoom-out", "Zoom Out", "<Control>minus"));
  view.items.push_back(separator());
  view.items.push_back(standard(Standard::toggle_full_screen, "Toggle Full Screen", "F11"));
  menus.push_back(std::move(view));

  // Labels flip with state: muted shows "Unmute" and cameraOff shows "Start Video".
  menus.push_back(
      {"Interview",
       {action("toggle-mute", s.muted ? "Unmute" : "Mute", "<Control><Shift>a", s.inCall),
        action("toggle-camera", s.cameraOff ? "Start Video" : "Stop Video", "<Control><Shift>v",
               s.inCall),
        action("interrupt", "Interrupt Interviewer", "<Control><Shift>i", s.inCall), separator(),
        action("devices", "Audio and Video Settings\u2026", "", s.inCall), separator(),
        action("end", "End Interview\u2026", "<Control><Shift>e", s.inCall)}});

  menus.push_back(
      {"Window",
       {standard(Standard::minimize, "Minimize", ""), standard(Standard::maximize, "Maximize", ""),
        separator(), standard(Standard::close_window, "Close Window", "<Control>w")}});

  // Ids starting with "open:" are opened by handle_menu_choice as the site plus the rest, e.g.
  // "/legal/terms"; "support" opens the support address, and the other ids here go to the page.
  menus.push_back(
      {"Help",
       {action("open:/help", "Help Centre", ""), action("shortcuts", "Keyboard Shortcuts", ""),
        action("support", "Contact Support", ""), separator(),
        action("open:/legal/privacy", "Privacy Notice", ""),
        action("open:/legal/terms", "Terms of Service", ""), separator(),
        action("check-updates", "Check for Updates\u2026", ""),
        action("about", "About Velmora", "")}});
  return menus;
}

std::vector<MenuItem> tray_menu(const MenuState& s) {
  std::vector<MenuItem> items;
  items.push_back(action("tray-open", "Open Velmora", ""));
  // Join stays listed in the tray during a call but disabled; the mute toggle and its separator
  // appear only in a call and, unlike in the menu bar, have no shortcut.
  items.push_back(action("join", "Join an Interview\u2026", "", !s.inCall));
  if (s.inCall) {
    items.push_back(separator());
    items.push_back(action("toggle-mute", s.muted ? "Unmute" : "Mute", ""));
  }
  items.push_back(separator());
  items.push_back(action("preferences", "Preferences\u2026", ""));
  items.push_back(action("tray-quit", "Quit Velmora", ""));
  return items;
}

}  // namespace velmora::host::menu
