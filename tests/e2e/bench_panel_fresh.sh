#!/usr/bin/env bash
# Times the tray panel's opening as the screen shows it, for two builds of the
# program in the same run (one after the other, each on the same desktop with
# three jobs cooking): from the click on the tray icon to the first read of
# the screen that shows anything of the panel, and to the first read that
# shows it as it settles; beside them the page trace's mark that the page has
# drawn the state the click asked for. A job starts between opens, so each
# open has a state the panel has not drawn yet. It reports; it never fails
# on time.
#   bench_panel_fresh.sh PELK-A PELK-B [OPENS]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export PELK_TRAY_EDGE=bottom PELK_TRAY_ALIGN=left
source "$here/lib.sh"
start_desktop "$0" "$@"
opens="${3:-6}"
cc -O2 -o "$work/frames" "$here/frames.c" -lX11 -lXext -lXtst || { echo "cannot build the screen reader"; exit 1; }
xlogo -geometry 1280x800+0+0 -bg '#a8b8c8' -fg '#a8b8c8' &
wait_for 30 eval 'xdotool search --class "^xlogo$" >/dev/null'
project="$HOME/work/kitchen"
git_project "$project" <<'YML'
wheel:
- name: simmer
  agent: local
  run: sleep 600
YML
bx=0 by=176 bw=380 bh=600 away_x=900 away_y=400

cooking() {
  local p
  for p in $(job_processes); do tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep '^PELK_JOB='; done | sort -u | wc -l
}
start_job() {  # as in panel_fresh.sh: a flick by the page's marks alone
  local n drawn shown left
  n=$(cooking)
  drawn=$(traced_count "wheel drawn:ring")
  xdotool windowactivate --sync "$TERMINAL_WINDOW" 2>/dev/null
  pointer_to 640 420 || return 1
  hotkey_down
  wait_for 30 visible wheel || { hotkey_up; return 1; }
  shown=$(($(now_us) / 1000))
  wait_for 30 eval '(( $(traced_count "wheel drawn:ring") > drawn ))' || { hotkey_up; return 1; }
  pointer_to 640 330
  left=$((1000 - ($(now_us) / 1000 - shown)))
  ((left > 0)) && sleep "$(awk -v ms="$left" 'BEGIN { printf "%.3f", ms / 1000 }')"
  hotkey_up
  wait_for 30 hidden wheel && wait_for 60 eval '(( $(cooking) > n ))'
}
box_shot() {
  settled_shot "$work/screen.png" "$(root_window)" &&
    convert "$work/screen.png" -crop "${bw}x$bh+$bx+$by" +repage -alpha off "rgb:$1"
}
# One open: "SHOWS SETTLED DRAWN" in milliseconds after the click.
time_open() {
  local n t0 first settled drawn
  pointer_to "$away_x" "$away_y"
  box_shot "$work/desktop.rgb" || return 1
  n=$(traced_count "menu drawn:menu_state")
  t0=$(now_us)
  "$work/frames" record "$bx" "$by" "$bw" "$bh" 3000 "$work/reads.raw" \
    "click:$((ix + iw / 2)),$((iy + ih / 2)),$away_x,$away_y" 1000 >"$work/times.txt" || return 1
  wait_for 60 eval '(( $(traced_count "menu drawn:menu_state") > n ))' || return 1
  drawn=$(grep '^pelk-trace menu drawn:menu_state' "$TRACE" | sed -n "$((n + 1))p" | awk -v t="$t0" '{ printf "%.1f", ($4 - t) / 1000 }')
  settled_shot "$work/panel.png" "$(window_with_role menu --onlyvisible)" || return 1
  box_shot "$work/settled.rgb" || return 1
  # The first read unlike the desktop: the panel (any of it) on screen.
  first=$("$work/frames" departs "$bw" "$bh" "$work/desktop.rgb" "$work/reads.raw")
  settled=$("$work/frames" first "$bw" "$bh" "$work/settled.rgb" "$work/reads.raw")
  echo "$(sed -n "$((first + 1))p" "$work/times.txt") $(sed -n "$((settled + 1))p" "$work/times.txt") $drawn"
  pointer_to $((ix + iw / 2)) $((iy + ih / 2)) && xdotool click 1 && pointer_to "$away_x" "$away_y"
  wait_for 30 hidden menu
}

for tag in A B; do
  pelk="$1"
  [[ $tag == B ]] && pelk="$2"
  art="$work/$tag" && mkdir -p "$art"
  TRACE="$art/program.txt"
  start_pelk "$pelk" >/dev/null
  pid_now=$pid
  project_terminal "$project"
  xdotool windowsize "$TERMINAL_WINDOW" 300 80 windowmove "$TERMINAL_WINDOW" 600 20
  for _ in 1 2 3; do start_job || echo "a job did not start"; done
  read -r ix iy iw ih <<<"$(tray_icon_box)"
  : >"$work/opens-$tag.txt"
  for i in $(seq "$opens"); do
    time_open >>"$work/opens-$tag.txt" || echo "open $i was not timed"
    ((i < opens)) && { start_job || echo "a job did not start"; }
  done
  kill "$pid_now"; wait "$pid_now" 2>/dev/null
  kill "$(xdotool search --name 'kitchen/src/index\.ts - vim$' getwindowpid 2>/dev/null)" 2>/dev/null
  wait_for 30 no_job_process
  wait_for 30 eval '! has_tray_icon'
done
for tag in A B; do
  echo "build $tag ($([[ $tag == A ]] && echo "$1" || echo "$2")), $opens opens:"
  echo "  click to the panel on screen:      $(cut -d' ' -f1 "$work/opens-$tag.txt" | summarise)"
  echo "  click to the fresh panel on screen: $(cut -d' ' -f2 "$work/opens-$tag.txt" | summarise)"
  echo "  click to the page's drawn mark:    $(cut -d' ' -f3 "$work/opens-$tag.txt" | summarise)"
done
