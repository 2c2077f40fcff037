// Where the wheel window goes: its size on the cursor's monitor and the corner
// that puts the wheel's centre under the cursor, kept inside the work area.
#pragma once

#include <cstdint>
#include <optional>

#include "shell/shell.hpp"

namespace pelk {

// The wheel window in logical pixels; both offsets of the point under the
// cursor are half the width.
inline constexpr double kWheelWidth = 460;
inline constexpr double kWheelHeight = 516;

struct WheelPlacement {
  std::uint32_t width = 0, height = 0;  // physical pixels
  std::int32_t x = 0, y = 0;            // the window's top-left corner
  // The cursor inside the window in logical pixels; none when not finite.
  std::optional<double> anchor_x, anchor_y;
};

// `monitor` is the one under the cursor (else the primary); without one the
// scale is 1 and nothing is clamped.
WheelPlacement place_wheel(shell::Point cursor, const std::optional<shell::Monitor>& monitor);

// Truncation toward zero; NaN and negatives give 0, too large the maximum.
std::uint32_t saturate_u32(double v);
// Truncation toward zero, saturating at both ends; NaN gives 0.
std::int32_t saturate_i32(double v);

}  // namespace pelk
