#!/usr/bin/env bash
# The hot key's road in the real program: a press with a terminal in front
# whose title names a project folder makes that project current and shows the
# wheel at the cursor; a second press hides it; holding the key, then letting
# go, sends one `release`; a tap leaves the wheel up until the focus moves away.
# Also: a pelk:// link handed to a second start opens the wheel, and a click on
# the tray icon shows the panel beside it.
#   app_hotkey.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ "${PELK_IN_DESKTOP:-}" != 1 ]]; then
  # The tray in the middle of the top edge, so that the panel fits centred
  # under the icon without the screen's edge moving it.
  export PELK_TRAY_ALIGN=center
  exec "$here/desktop.sh" "$0" "$@"
fi
pelk="$1"
out="$(mktemp)"
failures=0
checks=0
skipped=0
check() {  # check NAME COMMAND...
  checks=$((checks + 1))
  if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}
skip() { echo "skip $1"; skipped=$((skipped + 1)); }
wait_for() {  # wait_for SECONDS COMMAND...
  local end=$((SECONDS + $1))
  while ((SECONDS < end)); do "${@:2}" && return 0; sleep 0.05; done
  return 1
}
window_with_role() {  # window_with_role ROLE [--onlyvisible]
  local w
  for w in $(xdotool search ${2:-} --class '^pelk$' 2>/dev/null); do
    xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q "\"$1\"" && echo "$w"
  done
}
wheel_visible() { [[ -n "$(window_with_role wheel --onlyvisible)" ]]; }
wheel_hidden() { ! wheel_visible; }
menu_visible() { [[ -n "$(window_with_role menu --onlyvisible)" ]]; }
menu_hidden() { ! menu_visible; }
tray_icon_geometry() {
  xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ { in_tray = 1 } in_tray && /"pelk": \("pelk" "Pelk"\)/ { print $5, $6; exit }'
}
has_tray_icon() { [[ -n "$(tray_icon_geometry)" ]]; }
# "X Y W H" of a window's client area on the screen.
geometry_of() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
is_active() { [[ "$(xdotool getactivewindow 2>/dev/null)" == "$1" ]]; }
# The events the shell has sent so far, from the page trace.
# Every event goes to each page; the wheel's copy counts once.
events_named() { grep -c "^pelk-trace wheel event:$1 " "$out"; }
recents_hold() { grep -qF "\"$1\"" "$HOME/.pelk/windows.json" 2>/dev/null; }
equals() { [[ "$1" == "$2" ]] || { echo "     got '$1', want '$2'"; return 1; }; }
hotkey() { xdotool key --clearmodifiers ctrl+alt+space; }

project="$HOME/work/shop"
mkdir -p "$project/src"
echo '{}' >"$project/package.json"
: >"$project/src/index.ts"

PELK_TRACE_PAGES=1 "$pelk" >"$out" 2>&1 &
pid=$!
check "starts with its tray icon" wait_for 20 has_tray_icon

# A terminal whose title names a file of the project (xmessage, which
# install-deps always brings, where xterm is missing).
title="$project/src/index.ts - vim"
if command -v xterm >/dev/null; then xterm -T "$title" -e sleep 600 & else xmessage -title "$title" "$title" & fi
term_pid=$!
term=""
find_term() { term="$(xdotool search --name 'index\.ts - vim$' 2>/dev/null | head -1)"; [[ -n "$term" ]]; }
check "a terminal comes up" wait_for 10 find_term
xdotool windowactivate --sync "$term" 2>/dev/null
check "the terminal has the focus" wait_for 5 is_active "$term"

xdotool mousemove 600 400
sleep 0.2
hotkey
check "a press shows the wheel" wait_for 5 wheel_visible
wheel="$(window_with_role wheel)"
check "at the cursor: its point (230, 230) under it" equals "$(geometry_of "$wheel")" "370 170 460 516"
check "the terminal's project is current" wait_for 5 recents_hold "$project"
sleep 0.5
check "a tap leaves the wheel up" wheel_visible

hotkey
check "a second press hides it" wait_for 5 wheel_hidden

# Near the bottom right corner the wheel stays inside the screen.
xdotool mousemove 1270 790
hotkey
wait_for 5 wheel_visible
check "kept inside the screen" equals "$(geometry_of "$wheel")" "820 284 460 516"
hotkey
wait_for 5 wheel_hidden

# A tap, then the focus moves away.
xdotool mousemove 600 400
hotkey
wait_for 5 wheel_visible
sleep 0.3
xdotool windowactivate "$term" 2>/dev/null
check "a tapped wheel goes when the focus moves away" wait_for 5 wheel_hidden

# Holding the key: the wheel stays up through a focus loss while the key is
# down; letting go sends one `release` and ends that, so the next focus loss
# dismisses it.
xdotool mousemove 600 400
before=$(events_named release)
xdotool keydown ctrl+alt+space
wait_for 5 wheel_visible
sleep 0.3
xdotool windowactivate "$term" 2>/dev/null
sleep 0.5
check "a held wheel stays up when the focus moves away" wheel_visible
xdotool keyup space keyup alt keyup ctrl
sleep 0.5
if grep -q "^pelk-trace [a-z]* event:summon " "$out"; then
  check "letting go sends one release" equals "$(($(events_named release) - before))" 1
else
  skip "letting go sends one release (the shell traces no events)"
fi
xdotool windowactivate "$term" 2>/dev/null
xdotool windowactivate "$(window_with_role wheel)" 2>/dev/null
sleep 0.3
xdotool windowactivate "$term" 2>/dev/null
check "after the release a focus loss dismisses it" wait_for 5 wheel_hidden

# A link handed to a second start.
"$pelk" "pelk://wheel?ring=git"
check "a second start with a link exits 0" test $? -eq 0
check "the link opens the wheel" wait_for 5 wheel_visible
xdotool windowactivate "$term" 2>/dev/null
wait_for 5 wheel_hidden

# A click on the tray icon: the panel beside it (the tray sits at the top, so
# below the icon), centred on it.
read -r size pos <<<"$(tray_icon_geometry)"
w=${size%x*}; h=${size#*x}; h=${h%%+*}
x=${pos#+}; y=${x#*+}; x=${x%%+*}
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
check "a tray click shows the panel" wait_for 5 menu_visible
menu="$(window_with_role menu)"
check "the panel is centred below the icon" equals "$(geometry_of "$menu")" "$((x + w / 2 - 170)) $((y + h)) 340 560"

kill "$term_pid" 2>/dev/null
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
if grep -E -- '-(CRITICAL|WARNING) \*\*' "$out"; then
  echo "FAIL the program printed GTK criticals or warnings"
  failures=$((failures + 1))
  checks=$((checks + 1))
fi
if ((failures > 0)); then echo "--- program output"; grep -v '^pelk-trace' "$out"; fi
rm -f "$out"
echo "$((checks - failures)) passed, $failures failed, $skipped skipped"
exit $((failures > 0))
