#!/usr/bin/env bash
# The wheel as a user meets it, under a compositor: the hot key with a project
# in front shows that project's slices at the cursor; a flick towards a slice
# and letting go of the key runs its recipe and hides the wheel; a click on a
# slice with a confirmation opens the card, Enter says yes; Escape dismisses.
# Every step is checked from outside: the file the recipe writes, the windows,
# and the screen's pixels at each slice's angle (a blank or black wheel fails).
#   wheel_road.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export PELK_COMPOSITOR=picom
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
TRACE="$work/program.txt"
out="$TRACE"
wheel_visible() { visible wheel; }
wheel_hidden() { hidden wheel; }

project="$HOME/work/shop"
mkdir -p "$project/src"
echo '{}' >"$project/package.json"
: >"$project/src/index.ts"
cat >"$project/.pelk.yml" <<YML
wheel:
- name: touch up
  icon: hammer
  agent: local
  run: echo flicked > "$project/flicked.txt"
- name: careful
  icon: exclamationmark.triangle
  agent: local
  run: echo confirmed > "$project/confirmed.txt"
  confirm: really do it?
- name: third
  agent: local
  run: "true"
YML

start_pelk "$pelk"
check "a terminal comes up with the focus" project_terminal "$project"
term="$TERMINAL_WINDOW"

# The screen's colour at a point at distance d in direction a (degrees
# clockwise from straight up) from (cx, cy).
pixel_at() {  # pixel_at CX CY D A
  local x y
  read -r x y <<<"$(awk -v cx="$1" -v cy="$2" -v d="$3" -v a="$4" 'BEGIN { r = a * atan2(0, -1) / 180;
    printf "%d %d\n", cx + d * sin(r), cy - d * cos(r) }')"
  import -window root -crop "1x1+$x+$y" txt:- 2>/dev/null | awk 'NR == 2 { print $3 }'
}
# The screen at each slice's segment: a point near the ring's outer edge, a
# quarter step off the slice's centre line, clear of its label. With the wheel
# up, every one differs from the desktop that was there before.
segment_pixels() {  # segment_pixels CX CY N
  local i step=$((360 / ($3 > 6 ? $3 : 6)))
  for ((i = 0; i < $3; i++)); do pixel_at "$1" "$2" 172 $((i * step + step / 4)); done
}
segments_drawn() {  # segments_drawn CX CY N: against $behind
  paste <(echo "$behind") <(segment_pixels "$@") | awk '$1 == $2 { same = 1 } END { exit same }'
}

# A flick: hold the key, move towards the first slice (straight up), let go.
pointer_to 640 400
behind="$(segment_pixels 640 400 3)"
check "the key shows the wheel with its ring drawn" flick_hold
check "the wheel shows the project's slices" wait_for 30 segments_drawn 640 400 3
check "the page asked for the project's ring" grep -q "pelk-trace wheel command:ring" "$out"
flick_to 0 -60
check "letting go runs the slice's recipe" wait_for 30 exists "$project/flicked.txt"
check "and hides the wheel" wait_for 30 wheel_hidden

# A tap leaves the wheel up for a click on the slice with a confirmation
# (the second, centred 60 degrees clockwise from straight up).
xdotool windowactivate --sync "$term" 2>/dev/null
pointer_to 640 400
rings_drawn() { grep -c "pelk-trace wheel drawn:ring" "$out"; }
drawn_before=$(rings_drawn)
releases() { grep -c "pelk-trace wheel event:release " "$out"; }
releases_before=$(releases)
hotkey_tap
check "a tap leaves the wheel up" wait_for 30 wheel_visible
# The click needs the ring: it is drawn when the page has its answers; and
# the page must have taken the tap's release (until then a click is part of a flick).
check "the ring is drawn" wait_for 30 eval '(( $(rings_drawn) > drawn_before ))'
check "the page has the tap's release" wait_for 30 eval '(( $(releases) > releases_before ))'
read -r cx cy <<<"$(awk 'BEGIN { printf "%d %d\n", 640 + 130 * sin(60 * atan2(0, -1) / 180), 400 - 130 * cos(60 * atan2(0, -1) / 180) }')"
pointer_to "$cx" "$cy"
settled_shot "$work/before-card.png"
xdotool click 1
check "the click opens the card" wait_for 30 shot_differs "$work/before-card.png"
check "the card does not run anything yet" test ! -e "$project/confirmed.txt"
# A wait on time: the card ignores an Enter within 0.3 s of its showing (a
# key meant for what was there before); a second past its drawing is clear of it.
sleep 1
xdotool key Return
check "Enter says yes" wait_for 30 exists "$project/confirmed.txt"
check "and the wheel hides" wait_for 30 wheel_hidden

# Escape dismisses.
check "a tap brings the wheel back" summon_wheel
xdotool key Escape
check "Escape hides the wheel" wait_for 30 wheel_hidden
check "no GTK warnings" no_gtk_complaints "$out"
finish
