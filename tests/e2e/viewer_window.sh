#!/usr/bin/env bash
# A viewer window in the real program: a slice of the program's own "log"
# action, picked on the wheel by its number, dismisses the wheel and opens a
# new "pelk · log" window of 860 x 620 whose page loads, asks for its text,
# reads it from the program's scheme and draws it; closing it destroys the
# window while the program runs on.
#   viewer_window.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"

# The most recent project, whose wheel holds one slice: the log of a job that
# no longer exists (its viewer says so).
project="$HOME/work/app"
mkdir -p "$project" "$HOME/.pelk"
printf '{"recents":["%s"],"hotkey":"Ctrl+Alt+Space"}' "$project" >"$HOME/.pelk/windows.json"
cat >"$project/.pelk.yml" <<'YAML'
wheel:
  - name: see log
    icon: text.alignleft
    agent: pelk
    run: "log:0f1e2d3c-4b5a-4697-8877-665544332211"
YAML

TRACE="$work/out.txt"
start_pelk "$pelk" text
n=$(traced_count "wheel drawn:ring")
hotkey_tap
check "the hot key shows the wheel" wait_for 30 visible wheel
check "and its ring is drawn" wait_for 30 eval '(( $(traced_count "wheel drawn:ring") > n ))'
check "with the focus" wait_for 30 output_is "$(window_with_role wheel)" xdotool getactivewindow
xdotool key 1
check "the slice opens a log viewer" wait_for 30 eval '[[ -n "$(log_viewers)" ]]'
check "and dismisses the wheel" wait_for 30 hidden wheel
# The window shows before its page has loaded (a viewer's page starts a web
# process of its own).
check "its page loads" wait_for 60 eval "grep -q '^pelk-trace viewer-[0-9a-f]\{32\} loaded' \"\$work/out.txt\""
label="$(grep -o -m1 '^pelk-trace viewer-[0-9a-f]\{32\} loaded' "$work/out.txt" | cut -d' ' -f2)"
check "the viewer's label is viewer- and 32 hex digits ($label)" test -n "$label"
check "its page asks for its text" wait_for 30 traced "$label command:viewer_text"
check "and is painted" wait_for 30 traced "$label painted"
check "the text reaches the page and is drawn" wait_for 30 traced "$label drawn:viewer_text"
check "it says the job is gone" page_shows "$label" "that job's gone"
# Looked up on each try: a search while the window manager takes the window
# in can miss it.
viewer_size() { window_geometry "$(log_viewers | head -1)" | awk '{ print $3 "x" $4 }'; }
check "the viewer is 860 x 620" wait_for 30 output_is 860x620 viewer_size
check "one viewer window" test "$(log_viewers | wc -l)" = 1
v="$(log_viewers | head -1)"
xdotool windowactivate --sync "$v" key alt+F4 2>/dev/null  # the window manager's close
check "closing the viewer destroys its window" wait_for 30 eval '[[ -z "$(log_viewers)" ]]'
check "the program runs on" kill -0 $pid
kill $pid
wait $pid 2>/dev/null
check "no GTK complaints" no_gtk_complaints "$work/out.txt"
finish
