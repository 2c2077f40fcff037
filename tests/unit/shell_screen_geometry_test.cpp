// Screen arithmetic in physical pixels: a screenshot region clipped to the
// screen, and the tray panel's place beside the icon.

#include <gtest/gtest.h>

#include "shell/screen_geometry.hpp"

namespace pelk::shell {
namespace {

TEST(ShellScreenGeometry, RegionsAreClippedToTheScreen) {
  const Rect screen{0, 0, 1280, 800};
  struct Case {
    std::int64_t x, y, w, h;
    std::optional<Rect> want;
  };
  for (const Case& c : {
           Case{10, 20, 100, 50, Rect{10, 20, 100, 50}},
           Case{-10, -20, 100, 50, Rect{0, 0, 90, 30}},         // over the top-left corner
           Case{1200, 780, 200, 100, Rect{1200, 780, 80, 20}},  // over the bottom-right corner
           Case{-100, -100, 2000, 2000, Rect{0, 0, 1280, 800}},
           Case{1280, 0, 10, 10, std::nullopt},  // just right of the screen
           Case{0, 800, 10, 10, std::nullopt}, Case{-50, 0, 50, 10, std::nullopt}, Case{0, 0, 0, 10, std::nullopt},
           Case{0, 0, 10, -5, std::nullopt},
           Case{2147483000, 0, 2147483000, 10, std::nullopt},  // no overflow past the screen
       }) {
    EXPECT_EQ(clip_rect(c.x, c.y, c.w, c.h, screen), c.want) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
  EXPECT_EQ(clip_rect(0, 0, 5000, 5000, Rect{1280, 0, 1920, 1080}), (Rect{1280, 0, 1920, 1080}));
}

TEST(ShellScreenGeometry, ThePanelSitsCentredAboveTheIconOrBelowIt) {
  struct Case {
    Rect icon;
    std::int64_t w, h;
    TrayPlace want;
  };
  constexpr auto above = TraySide::AboveIcon, below = TraySide::BelowIcon;
  for (const Case& c : {
           Case{{1000, 1040, 24, 40}, 340, 560, {842, 480, above}},  // taskbar at the bottom
           Case{{1256, 0, 24, 24}, 340, 560, {1098, 24, below}},     // tray at the top: no room above
           Case{{100, 560, 24, 24}, 340, 560, {-58, 0, above}},      // exactly room above
           Case{{100, 559, 24, 24}, 340, 560, {-58, 583, below}},    // one pixel short
           Case{{101, 900, 25, 30}, 341, 100, {-57, 800, above}},    // odd halves truncate
       }) {
    EXPECT_EQ(place_at_tray(c.icon, c.w, c.h), c.want) << c.icon.x << "," << c.icon.y;
  }
}

}  // namespace
}  // namespace pelk::shell
