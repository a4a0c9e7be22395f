// The menus as data for each menu state, and what choosing an item does.
#include <gtest/gtest.h>

#include <cmath>

#include "fakes.hpp"
#include "menu/menu_choice.hpp"
#include "menu/menu_model.hpp"

namespace velmora::host::menu {
namespace {

using fakes::RecordingEvents;
using fakes::RecordingOpener;
using fakes::RecordingWindow;
using Rows = std::vector<std::string>;

// One row per item: id, label, shortcut, enabled, and the check for check items.
Rows rows(const std::vector<MenuItem>& items) {
  // Separators become "---". Standard items show only their label and accelerator.
  Rows out;
  for (const auto& i : items) {
    switch (i.kind) {
      case MenuItem::Kind::separator:
        out.push_back("---");
        break;
      case MenuItem::Kind::standard:
        out.push_back("std " + i.label + " " + i.accel);
        break;
      // Any other kind shows id, label, accelerator and enabled state; check items also show
      // whether they are checked. An empty accelerator leaves two spaces between the bars.
      default:
        out.push_back(
            i.id + " | " + i.label + " | " + i.accel + " | " + (i.enabled ? "on" : "off") +
            (i.kind == MenuItem::Kind::check ? (i.checked ? " | checked" : " | unchecked") : ""));
    }
  }
  return out;
}

// A missing title yields one row naming it, so the comparison fails with a readable difference.
Rows menu_rows(const MenuState& state, const std::string& title) {
  for (const auto& m : application_menu(state)) {
    if (m.title == title) return rows(m.items);
  }
  return {"no menu " + title};
}

// A default MenuState is used. Edit and Window hold only standard items. Help items carry ids that
// the choice handler interprets, such as the open: prefix.
TEST(MenuModel, SixMenusInOrder) {
  Rows titles;
  for (const auto& m : application_menu({})) titles.push_back(m.title);
  EXPECT_EQ(titles, (Rows{"File", "Edit", "View", "Interview", "Window", "Help"}));
  EXPECT_EQ(menu_rows({}, "Edit"),
            (Rows{"std Undo <Control>z", "std Redo <Control><Shift>z", "---", "std Cut <Control>x",
                  "std Copy <Control>c", "std Paste <Control>v", "std Select All <Control>a"}));
  EXPECT_EQ(menu_rows({}, "Window"),
            (Rows{"std Minimize ", "std Maximize ", "---", "std Close Window <Control>w"}));
  EXPECT_EQ(
      menu_rows({}, "Help"),
      (Rows{"open:/help | Help Centre |  | on", "shortcuts | Keyboard Shortcuts |  | on",
            "support | Contact Support |  | on", "---",
            "open:/legal/privacy | Privacy Notice |  | on",
            "open:/legal/terms | Terms of Service |  | on", "---",
            "check-updates | Check for Updates\u2026 |  | on", "about | About Velmora |  | on"}));
}

// Outside a call, Captions and Transcript are checked but disabled, and every Interview item is
// disabled. Tray items have no accelerators.
TEST(MenuModel, InitialState) {
  const MenuState initial;
  EXPECT_EQ(
      menu_rows(initial, "File"),
      (Rows{"join | Join an Interview\u2026 | <Control>j | on", "---",
            "preferences | Preferences | <Control>comma | on", "---", "quit | Exit |  | on"}));
  EXPECT_EQ(
      menu_rows(initial, "View"),
      (Rows{"toggle-captions | Captions | <Control><Shift>c | off | checked",
            "toggle-transcript | Transcript | <Control><Shift>t | off | checked", "---",
            "zoom-reset | Actual Size | <Control>0 | on", "zoom-in | Zoom In | <Control>equal | on",
            "zoom-out | Zoom Out | <Control>minus | on", "---", "std Toggle Full Screen F11"}));
  EXPECT_EQ(menu_rows(initial, "Interview"),
            (Rows{"toggle-mute | Mute | <Control><Shift>a | off",
                  "toggle-camera | Stop Video | <Control><Shift>v | off",
                  "interrupt | Interrupt Interviewer | <Control><Shift>i | off", "---",
                  "devices | Audio and Video Settings\u2026 |  | off", "---",
                  "end | End Interview\u2026 | <Control><Shift>e | off"}));
  EXPECT_EQ(
      rows(tray_menu(initial)),
      (Rows{"tray-open | Open Velmora |  | on", "join | Join an Interview\u2026 |  | on", "---",
            "preferences | Preferences\u2026 |  | on", "tray-quit | Quit Velmora |  | on"}));
}

// A signed-in workspace adds New Role and Sign Out to File, and six navigation rows ahead of the
// eight usual View rows. During a call, navigation, Join, New Role and Sign Out are disabled,
// labels follow the muted and camera flags, and the tray gains a mute item.
TEST(MenuModel, AWorkspaceAddsItsItemsAndACallDisablesThem) {
  MenuState workspace;
  workspace.signedIn = true;
  workspace.hasWorkspace = true;
  EXPECT_EQ(menu_rows(workspace, "File"),
            (Rows{"join | Join an Interview\u2026 | <Control>j | on",
                  "new-role | New Role | <Control>n | on", "---",
                  "preferences | Preferences | <Control>comma | on", "sign-out | Sign Out |  | on",
                  "---", "quit | Exit |  | on"}));
  const Rows navigation{"go:/dashboard | Overview | <Control>1 | on",
                        "go:/dashboard/roles | Roles | <Control>2 | on",
                        "go:/dashboard/candidates | Candidates | <Control>3 | on",
                        "go:/dashboard/shortlist | Shortlist | <Control>4 | on",
                        "search | Search\u2026 | <Control>k | on",
                        "---"};
  const Rows view = menu_rows(workspace, "View");
  EXPECT_EQ(Rows(view.begin(), view.begin() + 6), navigation);
  EXPECT_EQ(view.size(), 6u + 8u);

  MenuState call = workspace;
  call.inCall = true;
  call.muted = true;
  call.cameraOff = true;
  call.captions = false;
  EXPECT_EQ(menu_rows(call, "File"),
            (Rows{"join | Join an Interview\u2026 | <Control>j | off",
                  "new-role | New Role | <Control>n | off", "---",
                  "preferences | Preferences | <Control>comma | on", "sign-out | Sign Out |  | off",
                  "---", "quit | Exit |  | on"}));
  const Rows in_call_view = menu_rows(call, "View");
  EXPECT_EQ(in_call_view[0], "go:/dashboard | Overview | <Control>1 | off");
  EXPECT_EQ(in_call_view[4], "search | Search\u2026 | <Control>k | off");
  EXPECT_EQ(in_call_view[6], "toggle-captions | Captions | <Control><Shift>c | on | unchecked");
  EXPECT_EQ(in_call_view[7], "toggle-transcript | Transcript | <Control><Shift>t | on | checked");
  EXPECT_EQ(menu_rows(call, "Interview"),
            (Rows{"toggle-mute | Unmute | <Control><Shift>a | on",
                  "toggle-camera | Start Video | <Control><Shift>v | on",
                  "interrupt | Interrupt Interviewer | <Control><Shift>i | on", "---",
                  "devices | Audio and Video Settings\u2026 |  | on", "---",
                  "end | End Interview\u2026 | <Control><Shift>e | on"}));
  EXPECT_EQ(rows(tray_menu(call)),
            (Rows{"tray-open | Open Velmora |  | on", "join | Join an Interview\u2026 |  | off",
                  "---", "toggle-mute | Unmute |  | on", "---",
                  "preferences | Preferences\u2026 |  | on", "tray-quit | Quit Velmora |  | on"}));
}

class MenuChoice : public ::testing::Test {
 protected:
  // context_ is declared last, so the state, window, events and opener it takes are already
  // constructed. The two lambdas count quit requests and record every zoom factor applied.
  MenuChoice()
      : state_(EngineHandle{}),
        context_{state_,
                 window_,
                 events_,
                 opener_,
                 "https://site.example",
                 "mailto:help@site.example",
                 [this] { ++quits_; },
                 [this](double f) { applied_.push_back(f); }} {}

  void choose(const std::string& id) { handle_menu_choice(id, context_); }

  AppState state_;
  RecordingWindow window_;
  RecordingEvents events_;
  RecordingOpener opener_;
  int quits_ = 0;
  std::vector<double> applied_;
  MenuContext context_;
};

// The zoom starts at 1.0. The fifth zoom-in gives 1.5 and the tenth reaches the 2.0 ceiling. The
// eleventh is clamped but still applied, making 11 entries. Four zoom-outs reach the 0.6 floor,
// and further steps stay there.
TEST_F(MenuChoice, ZoomStepsStopAtTheLimitsAndAreApplied) {
  for (int i = 0; i < 11; ++i) choose("zoom-in");
  EXPECT_EQ(state_.zoom.get(), 2.0);
  EXPECT_EQ(applied_.size(), 11u);
  EXPECT_EQ(applied_[9], 2.0);
  EXPECT_NEAR(applied_[4], 1.5, 1e-9);
  choose("zoom-reset");
  EXPECT_EQ(state_.zoom.get(), 1.0);
  for (int i = 0; i < 5; ++i) choose("zoom-out");
  EXPECT_EQ(state_.zoom.get(), 0.6);
  choose("zoom-out");
  EXPECT_EQ(state_.zoom.get(), 0.6);
  // Without a window the factor still changes.
  window_.exists = false;
  choose("zoom-in");
  EXPECT_NEAR(state_.zoom.get(), 0.7, 1e-9);
  EXPECT_TRUE(events_.sent.empty());
}

// Outside a call, quitting calls the quit callback. During a call, both quit ids instead bring the
// window forward and send the "end" menu event, so the page can ask first.
TEST_F(MenuChoice, QuitEndsTheAppOutsideAnInterviewAndAsksTheRoomDuringOne) {
  choose("tray-quit");
  EXPECT_EQ(quits_, 1);
  state_.menu.with([](MenuState& m) { m.inCall = true; });
  for (const char* id : {"quit", "tray-quit"}) choose(id);
  EXPECT_EQ(quits_, 1);
  EXPECT_EQ(window_.fronted, 2);
  ASSERT_EQ(events_.sent.size(), 2u);
  EXPECT_EQ(events_.sent[0], (std::pair<std::string, Json>{"menu", "end"}));
}

// open: ids append their path to the site base, and support opens the support URI. None of them
// fronts the window or notifies the page.
TEST_F(MenuChoice, SitePagesAndSupportOpenOutsideAndSendNothing) {
  for (const char* id : {"open:/legal/terms", "open:/help", "support"}) choose(id);
  EXPECT_EQ(opener_.opened,
            (std::vector<std::string>{"https://site.example/legal/terms",
                                      "https://site.example/help", "mailto:help@site.example"}));
  EXPECT_TRUE(events_.sent.empty());
  EXPECT_EQ(window_.fronted, 0);
}

// Each of the three page-bound ids fronts the window and sends its id as the menu event. tray-open
// only fronts the window, which is why there are four frontings but three events.
TEST_F(MenuChoice, OtherItemsBringTheWindowBackAndGoToThePage) {
  for (const char* id : {"about", "toggle-mute", "go:/dashboard/roles"}) choose(id);
  choose("tray-open");
  EXPECT_EQ(window_.fronted, 4);
  ASSERT_EQ(events_.sent.size(), 3u);
  EXPECT_EQ(events_.sent[0], (std::pair<std::string, Json>{"menu", "about"}));
  EXPECT_EQ(events_.sent[2], (std::pair<std::string, Json>{"menu", "go:/dashboard/roles"}));
}

}  // namespace
}  // namespace velmora::host::menu
