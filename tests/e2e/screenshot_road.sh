#!/usr/bin/env bash
# The picture a {screenshot} recipe sends its agent shows the window the user
# was looking at, not the wheel that started it: a flick over a terminal
# starts a recipe whose prompt names {screenshot}; the picture must equal the
# terminal's frame as the screen shows it afterwards, within a small
# tolerance. PELK_COMPOSITOR=picom runs it under a compositor.
#   screenshot_road.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export PELK_TRAY_ALIGN=center
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
name="screenshot_road${PELK_COMPOSITOR:+_$PELK_COMPOSITOR}"
rm -rf "$(dirname "$pelk")/e2e-artifacts/$name" && mkdir -p "$(dirname "$pelk")/e2e-artifacts/$name"

project="$HOME/work/lens"
stub_agents stub
git_project "$project" <<'YML'
wheel:
- name: Look Here
  icon: camera
  agent: stub
  run: "what is wrong here? {screenshot}"
YML

start_road "$name" "$pelk" "$project"

# The terminal fills a good part of the screen, and the wheel opens over it.
xdotool windowsize --sync "$TERMINAL_WINDOW" 900 600 2>/dev/null
xdotool windowmove --sync "$TERMINAL_WINDOW" 150 100 2>/dev/null
xdotool windowactivate --sync "$TERMINAL_WINDOW" 2>/dev/null
pointer_to 600 400
# The screen as the user looks at it, before the wheel comes (the launch's
# notification shows up on it afterwards), once the terminal has redrawn.
settled_shot "$art/screen-before.png" "$(root_window)"
flick 0 -90
check "the flick hides the wheel" wait_for 30 hidden wheel
check "the agent gets its prompt" wait_for 60 exists "$project/stub.txt"
shot="$(sed -n 's/^stub: what is wrong here? //p' "$project/stub.txt")"
check "with the picture's path in it" exists "$shot"
cp "$shot" "$art/screenshot.png" 2>/dev/null

# The terminal's frame as the screen showed it before the wheel.
# The frame's corner: the window's, less the frame's left and top extents.
frame() {
  local ax ay l t
  read -r ax ay <<<"$(xwininfo -id "$TERMINAL_WINDOW" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }')"
  read -r l _ t _ <<<"$(xprop -id "$TERMINAL_WINDOW" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')"
  echo $((ax - ${l:-0})) $((ay - ${t:-0}))
}
read -r fx fy <<<"$(frame)"
read -r sw sh <<<"$(identify -format '%w %h' "$shot" 2>/dev/null)"
convert "$art/screen-before.png" -crop "${sw}x$sh+$fx+$fy" +repage "$art/beneath.png" 2>/dev/null
check "the picture is drawn" drawn_picture "$art/screenshot.png" 2 0.999
# The share of pixels that differ by more than 10%, below the title bar: the
# window manager gives the focus back to the terminal on its own time after
# the wheel goes, and the bar's colour says which it was at the grab.
differing() {
  local n t
  read -r _ _ t _ <<<"$(xprop -id "$TERMINAL_WINDOW" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')"
  t=${t:-0}
  convert "$art/screenshot.png" -crop "${sw}x$((sh - t))+0+$t" +repage "$art/screenshot-body.png"
  convert "$art/beneath.png" -crop "${sw}x$((sh - t))+0+$t" +repage "$art/beneath-body.png"
  n=$(compare -metric AE -fuzz 10% "$art/screenshot-body.png" "$art/beneath-body.png" "$art/difference.png" 2>&1 >/dev/null)
  awk -v d="${n%% *}" -v s="$((sw * (sh - t)))" 'BEGIN { printf "%.4f\n", d / s }'
}
share=$(differing)
echo "     $share of the picture's pixels differ from the window beneath"
check "the picture is the window beneath, not the wheel (under 1% differs)" \
  awk -v s="$share" 'BEGIN { exit !(s < 0.01) }'

open_gate stub
end_road
