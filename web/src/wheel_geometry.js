// The wheel's geometry and its pure input rules: segment shapes, the hit test
// that turns a pointer offset into a slice, and the mouse wheel's stepping.
// Kept apart from the page so the numbers can be checked without a browser.

export const CENTRE = 230;
export const INNER_RADIUS = 74;
export const OUTER_RADIUS = 190;
export const LABEL_RADIUS = 136;
export const HOT_OFFSET = 16;
export const GAP_DEGREES = 2.8;
const FLICK_DEAD_ZONE = 26;
const CLICK_OUTER_LIMIT = 224;
const WHEEL_THRESHOLD = 40;
const WHEEL_STEP_MS = 220;

const rad = (deg) => (deg * Math.PI) / 180;

// The number of drawn segments: the slices, but never fewer than six.
export const segmentCount = (n) => Math.max(n, 6);

// The centre angle of segment i of m, in degrees clockwise from the right;
// segment 0 points straight up.
export const centreAngle = (i, m) => -90 + i * (360 / m);

const point = (r, a) => `${CENTRE + r * Math.cos(rad(a))} ${CENTRE + r * Math.sin(rad(a))}`;

// The path of one segment: the annulus between ri and ro from angle a0 to a1.
export function sectorPath(a0, a1, ri, ro) {
  const large = a1 - a0 > 180 ? 1 : 0;
  return `M ${point(ro, a0)} A ${ro} ${ro} 0 ${large} 1 ${point(ro, a1)} L ${point(ri, a1)} A ${ri} ${ri} 0 ${large} 0 ${point(ri, a0)} Z`;
}

// The path of segment i of m, with its gaps to the neighbours.
export function segmentPath(i, m) {
  const c = centreAngle(i, m);
  const half = 360 / m / 2;
  return sectorPath(c - half + GAP_DEGREES, c + half - GAP_DEGREES, INNER_RADIUS, OUTER_RADIUS);
}

// The index of the slice at offset (dx, dy) from the origin, for a ring of n
// slices, or null. A flick has a small dead zone and no outer limit; a click
// counts on the ring and a little beyond it. A boundary between two segments
// belongs to the clockwise one.
export function sliceAt(dx, dy, n, flick) {
  if (n === 0) return null;
  const d = Math.hypot(dx, dy);
  const m = segmentCount(n);
  if (flick ? d <= FLICK_DEAD_ZONE : d <= INNER_RADIUS || d >= CLICK_OUTER_LIMIT) return null;
  const step = 360 / m;
  const a = ((((Math.atan2(dy, dx) * 180) / Math.PI + 90 + step / 2) % 360) + 360) % 360;
  const i = Math.min(Math.floor(a / step), m - 1);
  return i < n ? i : null;
}

// One mouse-wheel event: adds its movement to the running total and tells
// whether it makes a ring change (+1 next, -1 previous, 0 none). At most one
// change per 220 ms and only after 40 units; a blocked change keeps adding up.
export function wheelStep({ delta, lastStep }, dx, dy, now) {
  const total = delta + (Math.abs(dx) > Math.abs(dy) ? -dx : dy);
  if (Math.abs(total) < WHEEL_THRESHOLD || now - lastStep < WHEEL_STEP_MS) {
    return { delta: total, lastStep, step: 0 };
  }
  return { delta: 0, lastStep: now, step: total > 0 ? 1 : -1 };
}
