#!/usr/bin/env bash
# The first summon after start beside the later ones, as the screen shows
# them. Each run starts the program afresh, then presses the hot key over a
# project's terminal four times, each press after the same few quiet seconds
# (a user's first press comes later than the start; a summon soon after the
# previous one finds more of the page's drawing at hand), dismissing the
# wheel in between. From
# each press on, a band across the wheel (its hub and side labels) is read
# from the screen again and again (frames.c); the summon's time is the press
# to the first read that shows the ring as it settles. With a REFERENCE
# program (an earlier build, named pelk too) the runs alternate between the
# two in the same desktop. Also prints what reading the desktop beneath the
# wheel cost (the page trace's "beneath" marks). Reports; never fails on time.
#   bench_first_summon.sh PELK [RUNS [REFERENCE]]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ "${PELK_IN_DESKTOP:-}" != 1 ]]; then exec "$here/desktop.sh" "$0" "$@"; fi
pelk="$1"
runs="${2:-5}"
reference="${3:-}"
source "$here/lib.sh"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
cc -O2 -o "$work/frames" "$here/frames.c" -lX11 -lXext -lXtst || { echo "cannot build the screen reader"; exit 1; }

project="$HOME/work/shop"
git_project "$project" <<'YML'
wheel:
- { name: alpha one, icon: hammer, agent: local, run: "true" }
- { name: beta two, agent: local, run: "true" }
YML
project_terminal "$project" || { echo "no terminal"; exit 1; }
term="$TERMINAL_WINDOW"
# The wheel's point (230, 230) goes under the pointer: the band is the
# window's rows 198 to 262.
pointer_to 640 400
band_x=410 band_y=368 band_w=460 band_h=64

# One run of PELK: its four summons' times in milliseconds ("none" when the
# ring never showed) go to $work/TAG.first and $work/TAG.later.
run() {  # run PELK TAG
  local tag="$2" press n k ms t0
  TRACE="$work/$tag-program.txt"
  PELK_TRACE_PAGES=1 "$1" >"$TRACE" 2>&1 &
  local program=$!
  wait_for 60 has_tray_icon && wait_for 120 traced "wheel loaded" || { echo "$tag: the program did not start"; return 1; }
  for press in 1 2 3 4; do
    xdotool windowactivate --sync "$term" 2>/dev/null
    sleep 5  # the quiet before a user's press: a scenario, not a wait for something
    n=$(traced_count "wheel drawn:ring")
    t0=$(now_us)
    "$work/frames" record "$band_x" "$band_y" "$band_w" "$band_h" $((press == 1 ? 5000 : 2500)) "$work/reads.raw" \
      key:ctrl+alt+space >"$work/times.txt"
    if wait_for 30 eval '(( $(traced_count "wheel drawn:ring") > n ))' && settled_shot "$work/wheel.png"; then
      convert "$work/wheel.png" -alpha off -crop "${band_w}x$band_h+0+$((band_y - 170))" +repage "rgb:$work/settled.rgb"
      k=$("$work/frames" first "$band_w" "$band_h" "$work/settled.rgb" "$work/reads.raw")
      ms=none
      ((k >= 0)) && ms=$(sed -n "$((k + 1))p" "$work/times.txt")
    else
      ms=none
    fi
    if ((press == 1)); then echo "$ms" >>"$work/$tag.first"; else echo "$ms" >>"$work/$tag.later"; fi
    # The window's map: the page's view marks its hold then.
    awk -v t="$t0" '$1 == "pelk-trace" && $2 == "wheel" && $3 == "held" && $4 > t { printf "%.1f\n", ($4 - t) / 1000; exit }' \
      "$TRACE" >>"$work/$tag.map"
    xdotool key Escape
    wait_for 30 hidden wheel
  done
  grep -o 'wheel beneath:[0-9]*' "$TRACE" | cut -d: -f2 >>"$work/$tag.beneath"
  kill "$program"
  wait "$program" 2>/dev/null
}

stats() {  # stats FILE: "median M ms (min A, max B, n N[, K never])"
  local never
  never=$(grep -c none "$1" 2>/dev/null)
  grep -v none "$1" 2>/dev/null | sort -n | awk -v never="$never" '{ t[NR] = $1 } END {
    if (NR == 0) { printf "none of %d showed", never; exit }
    med = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "median %.0f ms (min %.0f, max %.0f, n %d", med, t[1], t[NR], NR
    if (never > 0) printf ", %d never", never
    printf ")" }'
}

for ((i = 1; i <= runs; i++)); do
  run "$pelk" pelk
  [[ -n "$reference" ]] && run "$reference" reference
done
echo "press to the ring on the screen, $runs runs of 4 presses each:"
echo "  pelk: first summon $(stats "$work/pelk.first"); later summons $(stats "$work/pelk.later")"
[[ -n "$reference" ]] &&
  echo "  reference: first summon $(stats "$work/reference.first"); later summons $(stats "$work/reference.later")"
echo "press to the wheel's window mapped: pelk $(stats "$work/pelk.map")"
[[ -n "$reference" ]] && echo "  reference: $(stats "$work/reference.map")"
if [[ -s "$work/pelk.beneath" ]]; then
  sort -n "$work/pelk.beneath" | awk '{ t[NR] = $1 } END {
    printf "reading the desktop beneath the wheel before it maps: median %.2f ms, max %.2f ms (%d reads)\n",
      t[int((NR + 1) / 2)] / 1000, t[NR] / 1000, NR }'
fi
