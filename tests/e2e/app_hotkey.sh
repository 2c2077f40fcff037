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
source "$here/lib.sh"
wheel_visible() { visible wheel; }
wheel_hidden() { hidden wheel; }
menu_visible() { visible menu; }
menu_hidden() { hidden menu; }
is_active() { [[ "$(xdotool getactivewindow 2>/dev/null)" == "$1" ]]; }
# Every event goes to each page; the wheel's copy counts once.
events_named() { grep -c "^pelk-trace wheel event:$1 " "$out"; }
recents_hold() { grep -qF "\"$1\"" "$HOME/.pelk/windows.json" 2>/dev/null; }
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
check "at the cursor: its point (230, 230) under it" equals "$(window_geometry "$wheel")" "370 170 460 516"
check "the terminal's project is current" wait_for 5 recents_hold "$project"
sleep 0.5
check "a tap leaves the wheel up" wheel_visible

hotkey
check "a second press hides it" wait_for 5 wheel_hidden

# Near the bottom right corner the wheel stays inside the screen.
xdotool mousemove 1270 790
hotkey
wait_for 5 wheel_visible
check "kept inside the screen" equals "$(window_geometry "$wheel")" "820 284 460 516"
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
check "letting go sends one release" equals "$(($(events_named release) - before))" 1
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
read -r x y w h <<<"$(tray_icon_box)"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
check "a tray click shows the panel" wait_for 5 menu_visible
menu="$(window_with_role menu)"
check "the panel is centred below the icon" equals "$(window_geometry "$menu")" "$((x + w / 2 - 170)) $((y + h)) 340 560"

kill "$term_pid" 2>/dev/null
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
check "no GTK criticals or warnings" no_gtk_complaints "$out"
if ((failures > 0)); then echo "--- program output"; grep -v '^pelk-trace' "$out"; fi
rm -f "$out"
finish
