#!/usr/bin/env bash
# Times the tray panel's opening as the screen shows it, for two builds of the
# program in the same run (one after the other, each on a desktop of its own
# with three jobs cooking): from the click on the tray icon to the first read
# of the screen that shows anything of the panel, and to the first read that
# shows it as it settles. A job starts between opens, so each open has a
# state the panel has not drawn yet. It reports; it never fails on time.
#   bench_panel_fresh.sh PELK-A PELK-B [OPENS]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export PELK_TRAY_EDGE=bottom PELK_TRAY_ALIGN=left
if [[ "${PELK_IN_DESKTOP:-}" != 1 && "${1:-}" != --one ]]; then
  out="$(mktemp -d)"
  for tag in A B; do
    pelk="$1"
    [[ $tag == B ]] && pelk="$2"
    "$0" --one "$pelk" "${3:-6}" >"$out/$tag.txt" 2>"$out/$tag.err"
    echo "build $tag ($pelk), click on the tray icon to:"
    grep '^ ' "$out/$tag.txt"
    grep -q '^ ' "$out/$tag.txt" || tail -5 "$out/$tag.err"
  done
  rm -rf "$out"
  exit 0
fi
[[ "${1:-}" == --one ]] && shift
source "$here/lib.sh"
start_desktop "$0" --one "$@"
[[ "${1:-}" == --one ]] && shift
pelk="$1"
opens="${2:-6}"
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

box_shot() {
  settled_shot "$work/screen.png" "$(root_window)" &&
    convert "$work/screen.png" -crop "${bw}x$bh+$bx+$by" +repage -alpha off "rgb:$1"
}
# One open: "SHOWS SETTLED" in milliseconds after the click.
time_open() {
  local n s first settled
  pointer_to "$away_x" "$away_y"
  box_shot "$work/desktop.rgb" || return 1
  n=$(traced_count "menu drawn:menu_state") s=$(traced_count "menu shown")
  "$work/frames" record "$bx" "$by" "$bw" "$bh" 3000 "$work/reads.raw" \
    "click:$((ix + iw / 2)),$((iy + ih / 2)),$away_x,$away_y" 1000 >"$work/times.txt" || return 1
  wait_for 60 eval '(( $(traced_count "menu drawn:menu_state") > n ))' && shown_past menu "$s" || return 1
  settled_shot "$work/panel.png" "$(window_with_role menu --onlyvisible)" || return 1
  box_shot "$work/settled.rgb" || return 1
  # The first read unlike the desktop: the panel (any of it) on screen.
  first=$("$work/frames" departs "$bw" "$bh" "$work/desktop.rgb" "$work/reads.raw")
  settled=$("$work/frames" first "$bw" "$bh" "$work/settled.rgb" "$work/reads.raw")
  # A read never seen within the reads is a miss, not a time.
  at() { (($1 >= 0)) && sed -n "$(($1 + 1))p" "$work/times.txt" || echo miss; }
  echo "$(at "$first") $(at "$settled")"
  pointer_to $((ix + iw / 2)) $((iy + ih / 2)) && xdotool click 1 && pointer_to "$away_x" "$away_y"
  wait_for 30 hidden menu
}

TRACE="$work/program.txt"
start_pelk "$pelk" >/dev/null
project_terminal "$project"
xdotool windowsize "$TERMINAL_WINDOW" 300 80 windowmove "$TERMINAL_WINDOW" 600 20
for _ in 1 2 3; do start_job_by_flick || echo "a job did not start" >&2; done
read -r ix iy iw ih <<<"$(tray_icon_box)"
: >"$work/opens.txt"
for i in $(seq "$opens"); do
  time_open >>"$work/opens.txt" || echo "open $i was not timed" >&2
  ((i < opens)) && { start_job_by_flick || echo "a job did not start" >&2; }
done
echo "  the panel on screen:       $(cut -d' ' -f1 "$work/opens.txt" | summarise)"
echo "  the fresh panel on screen: $(cut -d' ' -f2 "$work/opens.txt" | summarise)"
kill "$pid"; wait "$pid" 2>/dev/null
