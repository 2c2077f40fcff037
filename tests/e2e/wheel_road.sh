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
if [[ "${PELK_IN_DESKTOP:-}" != 1 ]]; then
  export PELK_COMPOSITOR=picom
  exec "$here/desktop.sh" "$0" "$@"
fi
pelk="$1"
out="$(mktemp)"
source "$here/lib.sh"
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

PELK_TRACE_PAGES=1 "$pelk" >"$out" 2>&1 &
check "starts with its tray icon" wait_for 20 has_tray_icon

title="$project/src/index.ts - vim"
if command -v xterm >/dev/null; then xterm -T "$title" -e sleep 600 & else xmessage -title "$title" "$title" & fi
term=""
find_term() { term="$(xdotool search --name 'index\.ts - vim$' 2>/dev/null | head -1)"; [[ -n "$term" ]]; }
check "a terminal comes up" wait_for 10 find_term
xdotool windowactivate --sync "$term" 2>/dev/null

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
xdotool mousemove 640 400
sleep 0.2
behind="$(segment_pixels 640 400 3)"
hotkey_down
check "the key shows the wheel" wait_for 5 wheel_visible
check "the wheel shows the project's slices" wait_for 5 segments_drawn 640 400 3
check "the page asked for the project's ring" grep -q "pelk-trace wheel command:ring" "$out"
xdotool mousemove 640 340
sleep 0.2
hotkey_up
check "letting go runs the slice's recipe" wait_for 10 exists "$project/flicked.txt"
check "and hides the wheel" wait_for 5 wheel_hidden

# A tap leaves the wheel up for a click on the slice with a confirmation
# (the second, centred 60 degrees clockwise from straight up).
xdotool windowactivate --sync "$term" 2>/dev/null
xdotool mousemove 640 400
rings_drawn() { grep -c "pelk-trace wheel drawn:ring" "$out"; }
drawn_before=$(rings_drawn)
hotkey_down
sleep 0.1
hotkey_up
check "a tap leaves the wheel up" wait_for 5 wheel_visible
# The click needs the ring: it is drawn when the page has its answers.
check "the ring is drawn" wait_for 5 eval '(( $(rings_drawn) > drawn_before ))'
sleep 0.5
read -r cx cy <<<"$(awk 'BEGIN { printf "%d %d\n", 640 + 130 * sin(60 * atan2(0, -1) / 180), 400 - 130 * cos(60 * atan2(0, -1) / 180) }')"
xdotool mousemove "$cx" "$cy" click 1
sleep 0.5
check "the card does not run anything yet" test ! -e "$project/confirmed.txt"
xdotool key Return
check "Enter says yes" wait_for 10 exists "$project/confirmed.txt"
check "and the wheel hides" wait_for 5 wheel_hidden

# Escape dismisses.
xdotool windowactivate --sync "$term" 2>/dev/null
hotkey_down
sleep 0.1
hotkey_up
wait_for 5 wheel_visible
sleep 0.3
xdotool key Escape
check "Escape hides the wheel" wait_for 5 wheel_hidden
check "no GTK warnings" no_gtk_complaints "$out"
finish
