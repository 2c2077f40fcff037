#!/usr/bin/env bash
# What the user sees of the wheel after ring changes, in the real program:
# every ring reached with Tab, and back with Shift+Tab and Shift+Right, must
# look the same as that ring drawn by a summon of its own (a wheel link with
# ?ring=), within a small tolerance: no labels, segments or tabs of earlier
# rings left behind, no focus ring on a tab. From each Tab to 400 ms later the
# screen in the wheel's box is read again and again (frames.c): no read may
# show anything but the desktop beneath, the ring before and the ring after
# (nothing black, no ring cut by another's outline). Without a compositor the
# wheel must also be see-through outside what it draws: along a circle through
# the segments, the desktop beneath shows in the gaps between them.
# PELK_COMPOSITOR=picom runs it under a compositor. Screenshots of each step
# are kept in e2e-artifacts/wheel_paint[_picom].
#   wheel_paint.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
name="wheel_paint${PELK_COMPOSITOR:+_$PELK_COMPOSITOR}"
rm -rf "$(dirname "$pelk")/e2e-artifacts/$name" && mkdir -p "$(dirname "$pelk")/e2e-artifacts/$name"

project="$HOME/work/shop"
git_project "$project" <<'YML'
wheel:
- name: alpha one
  icon: hammer
  agent: local
  run: "true"
- name: beta two
  agent: local
  run: "true"
- name: gamma three
  agent: local
  run: "true"
YML
cc -O2 -o "$work/frames" "$here/frames.c" -lX11 -lXext -lXtst || { echo "cannot build the screen reader"; exit 1; }
# A light desktop: black where the wheel is partly see-through stands out.
xsetroot -solid '#a8b8c8'
start_road "$name" "$pelk" "$project"

# How many pixels of two shots differ by more than 8%.
differing() { compare -metric AE -fuzz 8% "$1" "$2" null: 2>&1 | awk '{ print int($1) }'; }
# Within 0.3% of the window's pixels (antialiasing, the blinking caret).
alike() {  # alike A B
  local n
  n=$(differing "$1" "$2")
  ((n <= 712)) || { echo "     $n pixels differ between $(basename "$1") and $(basename "$2")"; return 1; }
}
# Pixels along the circle of radius 180 round the ring's centre that are the
# desktop's colour there (a shot of the same place with the wheel hidden).
desktop_on_circle() {  # desktop_on_circle SHOT DESKTOP
  local format
  format=$(awk 'BEGIN { for (a = 0; a < 360; a += 3) { r = a * atan2(0, -1) / 180
    printf "%%[pixel:p{%d,%d}]\\n", 230 + 180 * sin(r), 230 - 180 * cos(r) } }')
  paste -d' ' <(convert "$1" -format "$format" info:) <(convert "$2" -format "$format" info:) |
    awk '$1 == $2 { n++ } END { print n + 0 }'
}
see_through() {  # see_through SHOT DESKTOP
  local n
  n=$(desktop_on_circle "$1" "$2")
  ((n >= 4)) || { echo "     only $n of 120 points on the ring's circle show the desktop"; return 1; }
}
rings=(project agents git utils jobs)

pointer_to 640 400
wheel_window_box() { read -r wx wy ww wh <<<"$(window_geometry "$(window_with_role wheel)")"; }

# Where the wheel shows, and what lies beneath it there.
check "the hot key shows the wheel" summon_wheel
wheel_window_box
xdotool key Escape
check "Escape hides the wheel" wait_for 30 hidden wheel
xdotool windowactivate --sync "$TERMINAL_WINDOW" 2>/dev/null
settled_shot "$art/screen.png" "$(root_window)"
convert "$art/screen.png" -crop "${ww}x$wh+$wx+$wy" +repage "$art/desktop.png"
convert "$art/desktop.png" -alpha off "rgb:$work/desktop.rgb"

# The rings one after the other with Tab.
check "the hot key shows the wheel again" summon_wheel
settled_shot "$art/tab-project.png"
before=project
for ring in "${rings[@]:1}"; do
  n=$(traced_count "wheel drawn:ring")
  "$work/frames" record "$wx" "$wy" "$ww" "$wh" 400 "$work/tab-$ring.raw" key:Tab >/dev/null
  check "Tab draws the $ring ring" wait_for 30 eval '(( $(traced_count "wheel drawn:ring") > n ))'
  settled_shot "$art/tab-$ring.png"
  convert "$art/tab-$before.png" -alpha off "rgb:$work/before.rgb"
  convert "$art/tab-$ring.png" -alpha off "rgb:$work/after.rgb"
  check "from Tab on the screen shows only the desktop, the $before ring and the $ring ring" \
    judged "$ww" "$wh" "$work/tab-$ring.raw" "$art/tab-$ring-worst.ppm" "$work/desktop.rgb" "$work/before.rgb" \
    "$work/after.rgb"
  before=$ring
done
# And back from the jobs ring: the toolkit names Shift+Tab differently from
# Tab, and the page must still see it as Tab with Shift held.
for step in shift+Tab:utils shift+Right:git; do
  key=${step%%:*} ring=${step#*:}
  n=$(traced_count "wheel drawn:ring")
  xdotool key "$key"
  check "$key goes back to the $ring ring" wait_for 30 eval '(( $(traced_count "wheel drawn:ring") > n ))'
  settled_shot "$art/back-$ring.png"
done
xdotool key Escape
check "Escape hides the wheel" wait_for 30 hidden wheel

# Each ring again, summoned on its own.
for ring in "${rings[@]}"; do
  xdotool windowactivate --sync "$TERMINAL_WINDOW" 2>/dev/null
  n=$(traced_count "wheel drawn:ring")
  "$pelk" "pelk://wheel?ring=$ring" >/dev/null 2>&1
  check "a link summons the $ring ring" wait_for 30 eval '(( $(traced_count "wheel drawn:ring") > n ))'
  settled_shot "$art/own-$ring.png"
  xdotool key Escape
  wait_for 30 hidden wheel
done

for ring in "${rings[@]}"; do
  check "the $ring ring after Tab looks as when summoned on its own" alike "$art/tab-$ring.png" "$art/own-$ring.png"
done
for ring in utils git; do
  check "the $ring ring reached backwards looks as when summoned on its own" \
    alike "$art/back-$ring.png" "$art/own-$ring.png"
done
if [[ -z "${PELK_COMPOSITOR:-}" ]]; then
  for ring in project utils jobs; do
    check "no compositor: the desktop shows between the $ring ring's segments" see_through "$art/tab-$ring.png" "$art/desktop.png"
  done
fi
end_road
