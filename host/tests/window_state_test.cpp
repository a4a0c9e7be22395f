/*
 * Tests how window geometry is saved to disk and read back, how a damaged file yields only the
 * fields that are valid, and the rule that decides what closing the window does. Saving returns an
 * error or nothing, and loading returns nothing when there is no file, so the window's creation
 * defaults apply.
 */
#include "app/window_state.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/app_state.hpp"
#include "app/close_policy.hpp"
#include "engine/undecided_supervisor.hpp"

namespace velmora::host {
namespace {

TEST(WindowState, SavedStateComesBackAndWinsOverDefaults) {
  // The process id in the name keeps parallel runs apart, and removing the directory first clears
  // leftovers from an earlier run.
  const auto dir =
      std::filesystem::temp_directory_path() / ("velmora-window-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const auto file = window_state_file(dir);
  EXPECT_EQ(file, dir / "com.velmora.app" / ".window-state.json");
  EXPECT_FALSE(load_window_state(file));  // no file yet: creation size and centring apply

  WindowState saved;
  saved.width = 1500;
  saved.height = 900;
  saved.x = -20;  // left of the primary screen is a real place on two screens
  saved.y = 40;
  saved.maximized = true;
  saved.visible = false;
  // save_window_state returns no value on success and an error otherwise.
  ASSERT_EQ(save_window_state(file, saved), std::nullopt);
  const auto loaded = load_window_state(file);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->width, 1500);
  EXPECT_EQ(loaded->height, 900);
  EXPECT_EQ(loaded->x, -20);
  EXPECT_EQ(loaded->y, 40);
  EXPECT_TRUE(loaded->maximized);
  EXPECT_FALSE(loaded->visible);
  // decorated was never set, so this checks that its default survives the round trip.
  EXPECT_TRUE(loaded->decorated);
  // No temporary file is left beside the saved state.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  std::filesystem::remove_all(dir);
}

// Anything but an object holding "main" gives no state at all. Inside "main", each field is
// checked on its own.
TEST(WindowState, DamagedFilesRestoreOnlyWhatIsValid) {
  EXPECT_FALSE(parse_window_state("not json"));
  EXPECT_FALSE(parse_window_state("[]"));
  EXPECT_FALSE(parse_window_state(R"({"other":{}})"));
  const auto s = parse_window_state(
      R"({"main":{"width":200,"height":"tall","x":10,"maximized":1,"fullscreen":true}})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->width, kMinWidth);        // raised to the minimum
  EXPECT_EQ(s->height, kDefaultHeight);  // wrong type ignored
  // x arrives without y, so the position is dropped rather than kept as half a pair.
  EXPECT_FALSE(s->x);                    // half a position is dropped
  // maximized must be a JSON boolean; 1 is ignored.
  EXPECT_FALSE(s->maximized);
  EXPECT_TRUE(s->fullscreen);
  // Values out of range fall back to the defaults rather than being clamped. Width 200 is raised
  // to the minimum, but 99999999999 becomes the default width.
  const auto huge = parse_window_state(R"({"main":{"width":99999999999,"height":-5}})");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->width, kDefaultWidth);
  EXPECT_EQ(huge->height, kDefaultHeight);
}

TEST(ClosePolicy, HidesUnlessAnInterviewIsOn) {
  const auto address = engine::engine_address(std::nullopt, std::nullopt);
  AppState state({address, std::make_shared<engine::UndecidedSupervisor>(address)});
  EXPECT_EQ(on_close_requested(state), CloseAction::hide);
  // The menu state is changed only through its with() accessor; a call in progress turns a close
  // into a question.
  state.menu.with([](menu::MenuState& m) { m.inCall = true; });
  EXPECT_EQ(on_close_requested(state), CloseAction::ask_to_end_interview);
}

}  // namespace
}  // namespace velmora::host
