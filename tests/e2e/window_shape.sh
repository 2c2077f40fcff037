#!/usr/bin/env bash
# Without a compositor the see-through parts of a window are black: the wheel
# and the tray panel then carry an X shape (what their pages draw: the
# segments, the hub and the tab pills; the panel's rounded rectangle) so no
# black square shows. The shape follows the page once its drawing has settled,
# goes when a compositor starts and comes back when it stops.
#   window_shape.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
unset PELK_COMPOSITOR
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
TRACE="$work/program.txt"
out="$TRACE"

# The rectangles of a window's bounding shape, one "x y w h" a line (none for
# an unshaped window), read with the X Shape extension.
shape_rects() { "$here/shape_rects.py" "$1"; }
shaped() { [[ -n "$(shape_rects "$1")" ]]; }
unshaped() { [[ -z "$(shape_rects "$1")" ]]; }
# Whether the shape holds a pixel.
holds() {  # holds WINDOW X Y
  shape_rects "$1" | awk -v x="$2" -v y="$3" '$1 <= x && x < $1 + $3 && $2 <= y && y < $2 + $4 { found = 1 } END { exit !found }'
}
lacks() { ! holds "$@"; }
# Whether some rectangle of the shape crosses a row.
holds_row() {  # holds_row WINDOW Y
  shape_rects "$1" | awk -v y="$2" '$2 <= y && y < $2 + $4 { found = 1 } END { exit !found }'
}

# GDK gives a window its shape when it is shown; the checks look at windows
# as the user sees them.
show_wheel() {
  hidden wheel || { xdotool key --clearmodifiers ctrl+alt+space; wait_for 30 hidden wheel; }
  pointer_to 600 400
  xdotool key --clearmodifiers ctrl+alt+space
  wait_for 30 visible wheel
}
show_menu() {
  local x y w h
  read -r x y w h <<<"$(tray_icon_box)"
  pointer_to $((x + w / 2)) $((y + h / 2)) && xdotool click 1
  wait_for 30 visible menu
}
hide_menu() { pointer_to 600 600 && xdotool click 1; wait_for 30 hidden menu; }

# A summon before the page has loaded draws nothing, and the shape is empty.
start_pelk "$pelk"
wheel="$(window_with_role wheel)"
menu="$(window_with_role menu)"
check "both windows exist" test -n "$wheel" -a -n "$menu"

check "the wheel shows" show_wheel
check "no compositor: the wheel is shaped" wait_for 30 shaped "$wheel"
check "the hub at the ring's centre is kept" wait_for 30 holds "$wheel" 230 230
check "the top segment is kept" wait_for 30 holds "$wheel" 230 60
check "the tab pills are kept" wait_for 30 holds_row "$wheel" 497
check "round the hub is cut away" wait_for 30 lacks "$wheel" 230 157
check "the corner is cut away" lacks "$wheel" 5 5
check "beside the ring, above the tabs, is cut away" lacks "$wheel" 10 440
check "the panel shows" show_menu
check "the panel is shaped" wait_for 30 shaped "$menu"
check "the panel's inside is kept" holds "$menu" 170 280
check "the panel's margin is cut away" lacks "$menu" 3 280
check "the panel's rounded corner is cut away" lacks "$menu" 9 9
hide_menu

if command -v picom >/dev/null; then
  check "the compositor starts" start_compositor
  show_wheel
  check "a compositor that starts takes the wheel's shape away" wait_for 30 unshaped "$wheel"
  show_menu
  check "and the panel's" wait_for 30 unshaped "$menu"
  hide_menu
  check "the compositor stops" stop_compositor
  show_wheel
  check "when it stops the wheel is shaped again" wait_for 30 shaped "$wheel"
  show_menu
  check "and the panel" wait_for 30 shaped "$menu"
else
  echo "skip the compositor's start and stop: picom is not installed"
fi
check "no GTK warnings" no_gtk_complaints "$out"
finish
