#!/usr/bin/env bash
# The tray panel never shows what it drew before it was last hidden: from the
# click on the tray icon on, the screen where the panel comes is read again
# and again (frames.c), and every read shows either the desktop (the panel
# not there yet) or the panel as it settles with the jobs as they are at the
# click. The first click after start comes with three jobs cooking (the
# panel page drew "nothing cooking" when it loaded); before the second one
# more job is started while the panel is hidden, so the list it last showed
# is one row short; before the third two of the jobs end. Every core is kept
# busy meanwhile. The tray is at the bottom left, away from the
# notifications the jobs bring. The reads that
# failed are kept in e2e-artifacts/panel_fresh[_picom]; PELK_COMPOSITOR=picom
# runs it under a compositor.
#   panel_fresh.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export PELK_TRAY_EDGE=bottom PELK_TRAY_ALIGN=left
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
name="panel_fresh${PELK_COMPOSITOR:+_$PELK_COMPOSITOR}"
cc -O2 -o "$work/frames" "$here/frames.c" -lX11 -lXext -lXtst || { echo "cannot build the screen reader"; exit 1; }
# A light desktop over the whole screen, under every other window (a
# compositor draws the root window in a colour of its own).
xlogo -geometry 1280x800+0+0 -bg '#a8b8c8' -fg '#a8b8c8' &
wait_for 30 eval 'xdotool search --class "^xlogo$" >/dev/null'

project="$HOME/work/kitchen"
git_project "$project" <<'YML'
wheel:
- name: simmer
  agent: local
  run: sleep 600
YML
start_road "$name" "$pelk" "$project"
# The terminal's title changes with the focus: it goes where the panel never shows.
xdotool windowsize "$TERMINAL_WINDOW" 300 80 windowmove "$TERMINAL_WINDOW" 600 20
wait_for 30 eval '[[ "$(window_geometry "$TERMINAL_WINDOW" | cut -d" " -f1)" -ge 600 ]]'

for job in 1 2 3; do check "job $job starts cooking" start_job_by_flick; done

# Every core busy from here on.
busy=()
for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  busy+=($!)
done

# Over the tray icon (the bottom left corner, the tray's own strip left
# out): the whole window of the panel.
bx=0 by=176 bw=380 bh=600
read -r ix iy iw ih <<<"$(tray_icon_box)"
box_shot() {  # box_shot FILE.rgb: the box as the screen shows it, once it holds still
  settled_shot "$work/screen.png" "$(root_window)" &&
    convert "$work/screen.png" -crop "${bw}x$bh+$bx+$by" +repage -alpha off "rgb:$1"
}
# The pointer leaves the icon after each click: the icon's tooltip would
# come up where the panel does.
away_x=900 away_y=400
# What the panel page drew for the click's showing is on screen.
menu_drawn_since() { (($(traced_count "menu drawn:menu_state") > $1)); }
# A click on the icon read from the click on; then, once the panel has drawn
# the state and holds still, every read must look like the desktop before
# the click or the settled panel, which lists WANT jobs cooking.
fresh_open() {  # fresh_open ROUND WANT
  local n s first verdict
  wait_for 30 hidden menu || return 1
  pointer_to "$away_x" "$away_y" || return 1
  box_shot "$work/desktop.rgb" || return 1
  n=$(traced_count "menu drawn:menu_state") s=$(traced_count "menu shown")
  "$work/frames" record "$bx" "$by" "$bw" "$bh" 2500 "$work/reads.raw" \
    "click:$((ix + iw / 2)),$((iy + ih / 2)),$away_x,$away_y" >"$work/times.txt" || return 1
  wait_for 30 visible menu && wait_for 60 menu_drawn_since "$n" || return 1
  wait_for 30 page_shows menu "JOBS · $2 COOKING" && shown_past menu "$s" || return 1
  settled_shot "$art/panel-$1.png" "$(window_with_role menu --onlyvisible)" || return 1
  box_shot "$work/settled.rgb" || return 1
  verdict=$("$work/frames" either "$bw" "$bh" "$work/reads.raw" "$art/r$1-worst.ppm" "$work/desktop.rgb" \
    "$work/settled.rgb") || { echo "     $verdict"; return 1; }
  first=$("$work/frames" first "$bw" "$bh" "$work/settled.rgb" "$work/reads.raw")
  ((first >= 0)) && echo "     round $1: the panel settled in read $first, $(sed -n "$((first + 1))p" "$work/times.txt") ms after the click"
  return 0
}
close_panel() {
  pointer_to $((ix + iw / 2)) $((iy + ih / 2)) && xdotool click 1 && pointer_to "$away_x" "$away_y"
  wait_for 30 hidden menu
}

check "the first click after start shows three jobs cooking, never the panel as it loaded" fresh_open 1 3
check "the panel hides" close_panel
check "a fourth job starts while the panel is hidden" start_job_by_flick
check "the next click shows four, never the three it showed" fresh_open 2 4
check "the panel hides" close_panel
# Two of the jobs end (their commands killed) while the panel is hidden.
end_two_jobs() {
  local p ended=0
  for p in $(job_processes); do
    [[ "$(cat "/proc/$p/comm" 2>/dev/null)" == sleep ]] && ((ended < 2)) && kill "$p" && ended=$((ended + 1))
  done
  ((ended == 2)) && wait_for 60 eval '(( $(jobs_cooking) == 2 ))'
}
check "two jobs end while the panel is hidden" end_two_jobs
check "the next click shows two cooking, never the four it showed" fresh_open 3 2
check "the panel hides" close_panel

kill "${busy[@]}" 2>/dev/null
end_road
