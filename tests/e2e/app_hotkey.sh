#!/usr/bin/env bash
# The hot key's road in the real program: a press with a terminal in front
# whose title names a project folder makes that project current and shows the
# wheel at the cursor; a second press hides it; holding the key, then letting
# go, sends one `release`; a tap leaves the wheel up until the focus moves away.
# Over a terminal titled with a folder of 200,000 entries the wheel maps as it
# does over a small project, and draws that folder's ring once it is read,
# never the ring of the project before. A title that xdotool set (of type
# STRING, Latin-1) names the project as well as any other.
# Also: a pelk:// link handed to a second start opens the wheel, and a click on
# the tray icon shows the panel beside it; choosing a hot key that another
# program holds keeps the one the panel showed working.
#   app_hotkey.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# The tray in the middle of the top edge, so that the panel fits centred
# under the icon without the screen's edge moving it.
export PELK_TRAY_ALIGN=center
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
TRACE="$work/program.txt"
out="$TRACE"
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
printf 'wheel:\n- name: Shopfront\n  run: echo shop\n' >"$project/.pelk.yml"
: >"$project/src/index.ts"

start_pelk "$pelk" text

# A terminal whose title names a file of the project, with the focus.
check "a terminal comes up with the focus" project_terminal "$project"
term="$TERMINAL_WINDOW"
# The page has had a tap's release once its event is traced after the press.
releases_after() { (($(events_named release) > $1)); }

pointer_to 600 400
before=$(events_named release)
hotkey
check "a press shows the wheel" wait_for 30 wheel_visible
wheel="$(window_with_role wheel)"
check "at the cursor: its point (230, 230) under it" \
  wait_for 30 output_is "370 170 460 516" window_geometry "$wheel"
check "the terminal's project is current" wait_for 30 recents_hold "$project"
check "the page has the tap's release" wait_for 30 releases_after "$before"
check "a tap leaves the wheel up" holds_for 1 wheel_visible

hotkey
check "a second press hides it" wait_for 30 wheel_hidden

# Near the bottom right corner the wheel stays inside the screen.
pointer_to 1270 790
hotkey
wait_for 30 wheel_visible
check "kept inside the screen" wait_for 30 output_is "820 284 460 516" window_geometry "$wheel"
hotkey
wait_for 30 wheel_hidden

# A tap, then the focus moves away.
pointer_to 600 400
before=$(events_named release)
hotkey
wait_for 30 wheel_visible
wait_for 30 releases_after "$before"
xdotool windowactivate "$term" 2>/dev/null
check "a tapped wheel goes when the focus moves away" wait_for 30 wheel_hidden

# Holding the key: the wheel stays up through a focus loss while the key is
# down; letting go sends one `release` and ends that, so the next focus loss
# dismisses it.
pointer_to 600 400
before=$(events_named release)
xdotool keydown ctrl+alt+space
wait_for 30 wheel_visible
wait_for 30 is_active "$wheel"
xdotool windowactivate "$term" 2>/dev/null
wait_for 30 is_active "$term"
check "a held wheel stays up when the focus moves away" holds_for 1 wheel_visible
xdotool keyup space keyup alt keyup ctrl
check "letting go sends a release" wait_for 30 releases_after "$before"
# A second one would come within the watcher's poll of the key.
check "and only one" holds_for 1 eval '(($(events_named release) - before == 1))'
xdotool windowactivate "$term" 2>/dev/null
xdotool windowactivate "$wheel" 2>/dev/null
wait_for 30 eval 'wheel_hidden || is_active "$wheel"'
xdotool windowactivate "$term" 2>/dev/null
check "after the release a focus loss dismisses it" wait_for 30 wheel_hidden

# A folder of 200,000 entries (on tmpfs when there is one) named in the title.
crowd_base="$work"
[[ "$(stat -f -c %T /dev/shm 2>/dev/null)" == tmpfs && -w /dev/shm ]] && crowd_base=/dev/shm
crowd="$(mktemp -d "$crowd_base/pelk-crowd.XXXXXX")"
trap 'rm -rf "$crowd"; stop_desktop' EXIT
python3 -c 'import os, sys
for i in range(200000): os.close(os.open(os.path.join(sys.argv[1], "f%06d" % i), os.O_CREAT | os.O_WRONLY, 0o644))' "$crowd"
printf 'wheel:\n- name: Crowded\n  run: echo crowd\n' >"$crowd/.pelk.yml"
check "a terminal titled with the crowded folder comes up" project_terminal "$crowd"
crowd_term="$TERMINAL_WINDOW"
# The first press over it: the folder is listed while the page waits for
# its state and ring. What the page drew from each answer from then on is
# the crowded folder's.
lines_before=$(wc -l <"$out")
pointer_to 600 400
before=$(events_named release)
check "a press over it draws its ring" summon_wheel
check "the crowded folder's slice is on the wheel" wait_for 30 page_shows wheel "crowded"
# The page's text after each answer to wheel_state and ring since the press.
answered_texts() {
  tail -n +$((lines_before + 1)) "$out" |
    awk '/^pelk-trace wheel drawn:(wheel_state|ring) / { next_text = 1; next }
         next_text && /^pelk-trace-text wheel / { print; next_text = 0 }'
}
check "no answer to the wheel brought the project before" \
  eval '[[ -n "$(answered_texts)" ]] && ! answered_texts | grep -i shopfront'
# A tapped wheel goes with the focus once the page has had the tap's release
# (until then it counts as held).
wait_for 30 releases_after "$before"
xdotool windowactivate "$term" 2>/dev/null
check "the focus moving away dismisses it" wait_for 30 wheel_hidden
# Presses over each, in turn: the map is timed, a figure beside its reference.
cc -O2 -o "$work/maptime" "$here/maptime.c" -lX11 -lXtst || echo "cannot build the timer"
"$work/maptime" 5 "$wheel" "$term" >"$work/small.txt" 2>&1
"$work/maptime" 5 "$wheel" "$crowd_term" >"$work/crowd.txt" 2>&1
check "every press over the crowded folder maps the wheel" eval '[[ $(grep -c "^[0-9]" "$work/crowd.txt") == 5 ]]'
echo "     press to the wheel mapped, over the small project: $(awk '{ print $1 }' "$work/small.txt" | summarise)"
echo "     the same over 200,000 entries, same run: $(awk '{ print $1 }' "$work/crowd.txt" | summarise)"

# A title set as xdotool sets it: _NET_WM_NAME (and WM_NAME) of type STRING,
# whose bytes are Latin-1. The press opens the wheel on the project it names,
# a folder whose name is not ASCII, not on the most recent one (the crowded
# folder).
cafe="$HOME/work/café"
mkdir -p "$cafe"
printf 'wheel:\n- name: Terrasse\n  run: echo terrasse\n' >"$cafe/.pelk.yml"
xdotool set_window --name "$HOME/work/caf"$'\xe9'" - vim" "$crowd_term"
TERMINAL_WINDOW="$crowd_term"
pointer_to 600 400
before=$(events_named release)
check "a press over a terminal titled through xdotool draws a ring" summon_wheel
wheel_shows() { page_shows wheel "$1" || { echo "     the wheel shows: $(page_text wheel | cut -c1-100)"; return 1; }; }
check "the ring is the project the title names" wait_for 30 wheel_shows "terrasse"
wait_for 30 releases_after "$before"
xdotool windowactivate "$term" 2>/dev/null
check "the focus moving away dismisses it" wait_for 30 wheel_hidden

# A link handed to a second start.
"$pelk" "pelk://wheel?ring=git"
check "a second start with a link exits 0" test $? -eq 0
check "the link opens the wheel" wait_for 30 wheel_visible
xdotool windowactivate "$term" 2>/dev/null
wait_for 30 wheel_hidden

# A click on the tray icon: the panel beside it (the tray sits at the top, so
# below the icon), centred on it.
read -r x y w h <<<"$(tray_icon_box)"
pointer_to $((x + w / 2)) $((y + h / 2)) && xdotool click 1
check "a tray click shows the panel" wait_for 30 menu_visible
menu="$(window_with_role menu)"
check "the panel is centred below the icon" wait_for 30 output_is "$((x + w / 2 - 170)) $((y + h)) 340 560" window_geometry "$menu"

# The hot key changed, in the panel, to a combination another program holds:
# the panel says so, and the combination it goes on showing still works.
cc -O2 -o "$work/hold_key" "$here/hold_key.c" -lX11 || echo "cannot build the key holder"
"$work/hold_key" z >"$work/hold.txt" 2>&1 &
holder=$!
check "another program holds Ctrl+Alt+Z" wait_for 30 grep -qx held "$work/hold.txt"
check "the panel has the focus" wait_for 30 is_active "$menu"
# The hot-key choice is the panel's fourth stop; End picks its last entry.
xdotool key Tab Tab Tab Tab End
check "the panel says the hot key is taken" \
  wait_for 30 page_shows menu "that hotkey's taken: Ctrl+Alt+Z is held by another program"
check "and still shows the one before" page_shows menu "Ctrl+Alt+Space"
pointer_to $((x + w / 2)) $((y + h / 2)) && xdotool click 1
wait_for 30 menu_hidden
xdotool windowactivate --sync "$term" 2>/dev/null
hotkey
check "the combination shown before still shows the wheel" wait_for 30 wheel_visible
kill "$holder" 2>/dev/null

kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
check "no GTK criticals or warnings" no_gtk_complaints "$out"
if ((failures > 0)); then echo "--- program output"; grep -v '^pelk-trace' "$out"; fi
finish
