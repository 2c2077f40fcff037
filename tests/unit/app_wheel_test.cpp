// The wheel window: where it goes, what it tells the page, the release
// watcher and the focus handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/setup.hpp"
#include "app/wheel.hpp"
#include "app/wheel_geometry.hpp"
#include "app_test_support.hpp"
#include "shell/headless/headless.hpp"
#include "state/app_state.hpp"

namespace pelk {
namespace {

namespace hl = shell::headless;
using testing_support::FakeClock;
using testing_support::wait_for_watchers;
using namespace std::chrono_literals;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Uses the same rectangle as the monitor's full area and as its work area.
shell::Monitor monitor(shell::Rect work_area, double scale) {
  shell::Monitor m;
  m.rect = work_area;
  m.work_area = work_area;
  m.scale = scale;
  return m;
}

// At scale 1 the window is 460×516 and both corner offsets are half the width, 230. For example, a
// cursor at (1000,500) gives (770,270). At scale 1.5 the window is 690×774 and the offset is 345,
// giving (655,255). At scale 1.25 the offset is 287.5, so 712.5 and 312.5 are cut to 712 and 312,
// while the anchor stays 230 rather than (1000−712)/1.25 = 230.4. A clamped corner moves the
// anchor: at x 1820 the corner goes to 1920−460 = 1460, and the anchor becomes 1820−1460 = 360.
TEST(AppWheelGeometry, SizeCornerAndAnchor) {
  struct Case {
    const char* what;
    shell::Point cursor;
    std::optional<shell::Monitor> monitor;
    std::uint32_t w, h;
    std::int32_t x, y;
    std::optional<double> ax, ay;
  };
  const shell::Rect screen{0, 0, 1920, 1080};
  const Case cases[] = {
      {"no monitor: scale 1, nothing clamped", {100, 50}, std::nullopt, 460, 516, -130, -180, 230, 230},
      {"both offsets are half the width", {1000, 500}, monitor(screen, 1), 460, 516, 770, 270, 230, 230},
      {"scale 1.5", {1000, 600}, monitor(screen, 1.5), 690, 774, 655, 255, 230, 230},
      {"scale 1.25 truncates the corner, the anchor stays exact",
       {1000, 600},
       monitor(screen, 1.25),
       575,
       645,
       712,
       312,
       230,
       230},
      {"near the right edge", {1820, 500}, monitor(screen, 1), 460, 516, 1460, 270, 360, 230},
      {"near the bottom edge: clamped with the height", {900, 1000}, monitor(screen, 1), 460, 516, 670, 564, 230, 436},
      {"top-left corner of an offset work area",
       {1930, 10},
       monitor({1920, 0, 1280, 1024}, 1),
       460,
       516,
       1920,
       0,
       10,
       10},
      {"a work area narrower and shorter than the window",
       {150, 150},
       monitor({100, 100, 300, 200}, 1),
       460,
       516,
       100,
       100,
       50,
       50},
      {"a work area left of and above the primary",
       {-1500, -1000},
       monitor({-1920, -1080, 1920, 1080}, 1),
       460,
       516,
       -1730,
       -1080,
       230,
       80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WheelPlacement p = place_wheel(c.cursor, c.monitor);
    EXPECT_EQ(p.width, c.w);
    EXPECT_EQ(p.height, c.h);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.anchor_x, c.ax);
    EXPECT_EQ(p.anchor_y, c.ay);
  }
}

// Truncates toward zero (690.9 → 690, −712.5 → −712). NaN gives 0, and anything past a type's
// range goes to its nearest limit, so negatives become 0 for the unsigned type.
TEST(AppWheelGeometry, ValuesOutOfRangeSaturate) {
  struct U32 {
    double in;
    std::uint32_t out;
  };
  for (auto c : {U32{kNaN, 0}, U32{-1, 0}, U32{-kInf, 0}, U32{0.99, 0}, U32{690.9, 690}, U32{4294967295.0, 4294967295u},
                 U32{1e12, 4294967295u}, U32{kInf, 4294967295u}})
    EXPECT_EQ(saturate_u32(c.in), c.out) << c.in;
  struct I32 {
    double in;
    std::int32_t out;
  };
  for (auto c : {I32{kNaN, 0}, I32{-0.9, 0}, I32{-712.5, -712}, I32{712.5, 712}, I32{-3e9, INT32_MIN},
                 I32{-kInf, INT32_MIN}, I32{3e9, INT32_MAX}, I32{kInf, INT32_MAX}})
    EXPECT_EQ(saturate_i32(c.in), c.out) << c.in;
}

// Only the non-finite axis is affected: with x NaN, the y anchor is still 230.
TEST(AppWheelGeometry, NonFiniteCursorOrScaleNeverBreaksThePlacement) {
  // A NaN cursor stays NaN through the clamp: corner 0, anchor null.
  WheelPlacement p = place_wheel({kNaN, 500}, monitor({0, 0, 1920, 1080}, 1));
  EXPECT_EQ(p.x, 0);
  EXPECT_FALSE(p.anchor_x);
  EXPECT_EQ(p.anchor_y, 230);
  // A scale of 0 gives a window of no size and an anchor that is not finite.
  p = place_wheel({100, 100}, monitor({0, 0, 1920, 1080}, 0));
  EXPECT_EQ(p.width, 0u);
  EXPECT_FALSE(p.anchor_x);
  EXPECT_FALSE(p.anchor_y);
}

// Installs the fake clock for every summon. TearDown releases any hold before waiting, so a
// watcher blocked in a held sleep can end before HOME is removed.
class AppWheel : public testing_support::SetUpApp {
 protected:
  void SetUp() override {
    SetUpApp::SetUp();
    state_->release_clock = clock_.clock();
    hl::clear_log(*app_);
  }
  void TearDown() override {
    clock_.release();
    wait_for_watchers(*state_);
    SetUpApp::TearDown();
  }
  std::vector<hl::Entry> emits(const std::string& name) {
    std::vector<hl::Entry> out;
    for (auto& e : hl::log_of(*app_, "emit"))
      if (e.args[0] == name) out.push_back(e);
    return out;
  }
  FakeClock clock_;
};

// The order is size, move, anchor, summon, show, then focus. With 575×645 at (712,312), the anchor
// is 230 on each axis, as in the geometry table.
TEST_F(AppWheel, ASummonSizesPlacesAnchorsThenShows) {
  hl::set_cursor(*app_, shell::Point{1000, 600});
  hl::set_monitors(*app_, {monitor({0, 0, 1920, 1080}, 1.25)}, 0);
  summon_wheel(*app_, false, Ring::Git);
  EXPECT_EQ(hl::log(*app_), (std::vector<hl::Entry>{
                                {"size", {"wheel", "575x645"}},
                                {"move", {"wheel", "712,312"}},
                                {"emit", {"anchor", R"({"x":230.0,"y":230.0})"}},
                                {"emit", {"summon", R"({"flicking":false,"ring":"git"})"}},
                                {"show", {"wheel"}},
                                {"focus", {"wheel"}},
                            }));
  EXPECT_TRUE(state_->inner.wheel_open);
  EXPECT_FALSE(state_->inner.summoned_at);
}

// The cursor at (1500,400) lies on the right monitor, at scale 2, which gives 920×1032. With only
// the left monitor, the primary is used, at 460×516. With no monitors at all, the scale is 1.
TEST_F(AppWheel, TheMonitorIsTheOneUnderTheCursorElseThePrimaryElseNone) {
  shell::Monitor left = monitor({0, 0, 1000, 800}, 1);
  shell::Monitor right = monitor({1000, 0, 1000, 800}, 2);
  struct Case {
    std::vector<shell::Monitor> monitors;
    std::optional<std::size_t> primary;
    std::string size;
  };
  for (const Case& c : {Case{{left, right}, 0, "920x1032"}, Case{{left}, 0, "460x516"}, Case{{right}, 0, "920x1032"},
                        Case{{}, std::nullopt, "460x516"}}) {
    hl::set_cursor(*app_, shell::Point{1500, 400});
    hl::set_monitors(*app_, c.monitors, c.primary);
    // Cleared each round so that at(0) is this summon's size.
    hl::clear_log(*app_);
    summon_wheel(*app_, false, Ring::Project);
    EXPECT_EQ(hl::log_of(*app_, "size").at(0).args[1], c.size);
  }
}

// With no cursor there is no size, move or anchor step; the page is still told and the window
// shown.
TEST_F(AppWheel, WithoutACursorTheWheelStillComesUpUnmoved) {
  hl::set_cursor(*app_, std::nullopt);
  summon_wheel(*app_, false, Ring::Project);
  EXPECT_EQ(hl::log(*app_), (std::vector<hl::Entry>{{"emit", {"summon", R"({"flicking":false,"ring":"project"})"}},
                                                    {"show", {"wheel"}},
                                                    {"focus", {"wheel"}}}));
}

// Without the window, a summon logs nothing and leaves wheel_open false; dismiss still clears the
// flag, but emits nothing.
TEST_F(AppWheel, WithoutTheWindowNothingHappensButDismissStillClosesTheState) {
  hl::remove_window(*app_, "wheel");
  summon_wheel(*app_, true, Ring::Project);
  EXPECT_TRUE(hl::log(*app_).empty());
  EXPECT_FALSE(state_->inner.wheel_open);
  state_->inner.wheel_open = true;
  dismiss_wheel(*app_);
  EXPECT_FALSE(state_->inner.wheel_open);
  EXPECT_TRUE(hl::log(*app_).empty());
}

// Each dismiss emits and hides again; there is no check for a wheel already closed. summoned_at
// stays set because the held watcher has not run yet.
TEST_F(AppWheel, DismissTellsThePageThenHidesAndLeavesTheHeldPhase) {
  clock_.hold();  // the watcher stays in its first wait
  summon_wheel(*app_, true, Ring::Project);
  hl::clear_log(*app_);
  dismiss_wheel(*app_);
  dismiss_wheel(*app_);
  EXPECT_EQ(hl::log(*app_), (std::vector<hl::Entry>{{"emit", {"dismiss", "null"}},
                                                    {"hide", {"wheel"}},
                                                    {"emit", {"dismiss", "null"}},
                                                    {"hide", {"wheel"}}}));
  EXPECT_FALSE(state_->inner.wheel_open);
  EXPECT_TRUE(state_->inner.summoned_at) << "dismissing does not touch summoned_at";
}

// With a release after sleep n, the hold is 30 + (n−1)×12 ms: 30 ms for n = 1 and 90 ms for n = 6.
// Never releasing reaches 30 + 2498×12 = 30006 ms, and then the grab is not told the key is up.
TEST_F(AppWheel, TheWatcherMeasuresHowLongSpaceWasHeld) {
  struct Case {
    const char* what;
    int release_after_sleeps;  // 0: never
    std::string payload;
    std::size_t key_up_told;  // the grab is told the key is up (a lost release would leave it down)
  };
  // First wait 30 ms, then one test every 12 ms.
  for (const Case& c : {Case{"key already up after the first wait", 1, R"({"held":0.03})", 1},
                        Case{"released after five polls", 6, R"({"held":0.09})", 1},
                        Case{"held beyond the longest watch", 0, R"({"held":30.006})", 0}}) {
    SCOPED_TRACE(c.what);
    // A fresh clock for each case starts the sleep count at 1 again.
    FakeClock clock;
    state_->release_clock = clock.clock();
    hl::set_key_down(*app_, "Space", true);
    clock.on_sleep = [&](int n) {
      if (n == c.release_after_sleeps) hl::set_key_down(*app_, "Space", false);
    };
    hl::clear_log(*app_);
    summon_wheel(*app_, true, Ring::Project);
    wait_for_watchers(*state_);
    EXPECT_EQ(emits("release"), (std::vector<hl::Entry>{{"emit", {"release", c.payload}}}));
    EXPECT_EQ(hl::log_of(*app_, "hotkey_key_up").size(), c.key_up_told);
    EXPECT_FALSE(state_->inner.summoned_at) << "the watcher takes it";
    // The watcher's clock captures the local FakeClock, which ends with this iteration, so the
    // fixture's clock is put back.
    state_->release_clock = clock_.clock();
  }
}

// Each sleep adds the wait and then takes an hour off. The watch still runs until the third sleep
// releases Space, and the reported hold is kept at 0.
TEST_F(AppWheel, AClockThatRunsBackwardsNeitherEndsTheWatchNorGivesANegativeHold) {
  hl::set_key_down(*app_, "Space", true);
  clock_.on_sleep = [&](int n) {
    clock_.advance(-1h);  // every sleep moves time back
    if (n == 3) hl::set_key_down(*app_, "Space", false);
  };
  summon_wheel(*app_, true, Ring::Project);
  wait_for_watchers(*state_);
  EXPECT_EQ(clock_.sleeps(), 3);
  EXPECT_EQ(emits("release"), (std::vector<hl::Entry>{{"emit", {"release", R"({"held":0.0})"}}}));
}

// The second summon is not a flick; it ends the first watcher's held phase, so when the clock is
// released no release is emitted.
TEST_F(AppWheel, ASummonThatIsNoFlickEndsTheHeldPhaseOfAnEarlierWatcher) {
  clock_.hold();
  summon_wheel(*app_, true, Ring::Project);
  summon_wheel(*app_, false, Ring::Jobs);
  clock_.release();
  wait_for_watchers(*state_);
  EXPECT_TRUE(emits("release").empty());
}

TEST_F(AppWheel, WithoutTheWindowTheWatcherOnlyClearsTheHeldPhase) {
  clock_.hold();
  summon_wheel(*app_, true, Ring::Project);
  hl::remove_window(*app_, "wheel");
  clock_.release();
  wait_for_watchers(*state_);
  EXPECT_TRUE(emits("release").empty());
  EXPECT_FALSE(state_->inner.summoned_at);
}

// Space was never set down here, so once the clock is released the watcher sees it up on its first
// check.
TEST_F(AppWheel, AFocusLossDismissesOnlyOutsideTheHeldPhase) {
  clock_.hold();
  summon_wheel(*app_, true, Ring::Project);
  hl::fire_window_event(*app_, "wheel", shell::WindowEventKind::Unfocused);
  EXPECT_TRUE(hl::window_visible(*app_, "wheel")) << "held: a focus loss does not dismiss";
  EXPECT_TRUE(state_->inner.wheel_open);

  clock_.release();  // Space is up: the watcher sends `release` and ends the held phase
  wait_for_watchers(*state_);
  ASSERT_EQ(emits("release").size(), 1u);
  hl::fire_window_event(*app_, "wheel", shell::WindowEventKind::Focused);
  EXPECT_TRUE(hl::window_visible(*app_, "wheel")) << "gaining the focus changes nothing";
  hl::fire_window_event(*app_, "wheel", shell::WindowEventKind::Unfocused);
  EXPECT_FALSE(hl::window_visible(*app_, "wheel"));
  EXPECT_FALSE(state_->inner.wheel_open);

  // A tap-free summon (tray, link) goes at the first focus loss.
  summon_wheel(*app_, false, Ring::Project);
  hl::fire_window_event(*app_, "wheel", shell::WindowEventKind::Unfocused);
  EXPECT_FALSE(hl::window_visible(*app_, "wheel"));
}

// CloseRequested must clear wheel_open; the menu panel only hides on a focus loss and emits
// nothing.
TEST_F(AppWheel, ClosingTheWheelIsADismissalAndThePanelOnlyHides) {
  summon_wheel(*app_, false, Ring::Git);
  hl::fire_window_event(*app_, "wheel", shell::WindowEventKind::CloseRequested);
  EXPECT_FALSE(state_->inner.wheel_open) << "else the next press would only dismiss a hidden wheel";

  hl::clear_log(*app_);
  shell::show_window(*app_, "menu");
  hl::fire_window_event(*app_, "menu", shell::WindowEventKind::Focused);
  EXPECT_TRUE(hl::window_visible(*app_, "menu"));
  hl::fire_window_event(*app_, "menu", shell::WindowEventKind::Unfocused);
  EXPECT_FALSE(hl::window_visible(*app_, "menu"));
  EXPECT_TRUE(hl::log_of(*app_, "emit").empty()) << "hiding the panel sends nothing";
}

}  // namespace
}  // namespace pelk
