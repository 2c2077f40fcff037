#include "app/wheel_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelk {

namespace {

// Into [lo, hi]; a NaN compares false both ways and stays NaN. Callers make
// sure lo <= hi.
double clamp_keep_nan(double v, double lo, double hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

std::optional<double> finite(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::uint32_t saturate_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

std::int32_t saturate_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

WheelPlacement place_wheel(shell::Point cursor, const std::optional<shell::Monitor>& monitor) {
  double s = monitor ? monitor->scale : 1.0;
  double w = kWheelWidth * s;
  double h = kWheelHeight * s;
  double x = cursor.x - w / 2;
  double y = cursor.y - w / 2;  // half the width here too: the wheel is round
  if (monitor) {
    const shell::Rect& wa = monitor->work_area;
    double left = wa.x, top = wa.y;
    // The work area's size is unsigned: the upper bounds are worked out in
    // double and never fall below the lower ones.
    x = clamp_keep_nan(x, left, std::max(left, left + double(wa.width) - w));
    y = clamp_keep_nan(y, top, std::max(top, top + double(wa.height) - h));
  }
  WheelPlacement p;
  p.width = saturate_u32(w);
  p.height = saturate_u32(h);
  p.x = saturate_i32(x);
  p.y = saturate_i32(y);
  p.anchor_x = finite((cursor.x - x) / s);
  p.anchor_y = finite((cursor.y - y) / s);
  return p;
}

}  // namespace pelk
