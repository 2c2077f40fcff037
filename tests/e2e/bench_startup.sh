#!/usr/bin/env bash
# Start-up figures of the real program in the test desktop, each beside the
# same figure of a bare WebKitGTK window showing an empty page, measured in the
# same run; prints them, never fails on time. Per run: the time from exec to
# each page loaded and to the first painted page (for the program, the tray
# panel, asked for by a second start right after the first), then, 10 s after
# start, the memory with all the web processes: RSS and PSS summed over the
# process tree, and the PSS of the program and of its web processes apart.
#   bench_startup.sh PATH-TO-PELK [RUNS]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ "${PELK_IN_DESKTOP:-}" != 1 ]]; then exec "$here/desktop.sh" "$0" "$@"; fi
pelk="$1"
runs="${2:-3}"
settle_us=10000000
work="$(mktemp -d)"
out="$work/out.txt"
trap 'rm -rf "$work"; kill $(jobs -p) 2>/dev/null' EXIT

cc -O2 -o "$work/bare" "$here/bare_webview.c" $(pkg-config --cflags --libs webkit2gtk-4.1) ||
  { echo "cannot build the bare web view"; exit 1; }

now_us() { date +%s%6N; }
mark() { awk -v what="$1" '$1 == "pelk-trace" && $2 " " $3 == what { print $4; exit }' "$out"; }
tree() {  # tree PID: the pid and all its descendants
  local p
  echo "$1"
  for p in $(pgrep -P "$1"); do tree "$p"; done
}
kb() {  # kb FIELD PIDS...: the field summed over /proc/PID/smaps_rollup, in kB
  local field="$1" sum=0 v p
  shift
  for p in "$@"; do
    v="$(awk -v f="$field:" '$1 == f { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null)"
    sum=$((sum + ${v:-0}))
  done
  echo "$sum"
}
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }

# measure WHAT: one run of the program (pelk) or of the bare window (bare);
# prints a row and appends its figures to the arrays of WHAT.
measure() {
  local what="$1" t0 pid paint_label
  : >"$out"
  t0="$(now_us)"
  if [[ "$what" == pelk ]]; then
    PELK_TRACE_PAGES=1 "$pelk" >"$out" 2>&1 &
    pid=$!
    # Once the first one has its windows it holds the lock: the second start
    # hands over to it as soon as it listens and shows the panel.
    for _ in $(seq 1000); do xdotool search --class '^pelk$' >/dev/null 2>&1 && break; sleep 0.01; done
    "$pelk"
    paint_label="menu painted"
  else
    "$work/bare" >"$out" 2>&1 &
    pid=$!
    paint_label="bare painted"
  fi
  for _ in $(seq 200); do [[ -n "$(mark "$paint_label")" ]] && break; sleep 0.05; done
  while (($(now_us) - t0 < settle_us)); do sleep 0.1; done
  local pids=($(tree "$pid")) webs=() p
  for p in "${pids[@]}"; do [[ "$(cat "/proc/$p/comm" 2>/dev/null)" == WebKit* ]] && webs+=("$p"); done
  local rss=$(($(kb Rss "${pids[@]}") / 1024)) pss=$(($(kb Pss "${pids[@]}") / 1024))
  local own=$(($(kb Pss "$pid") / 1024)) web=$(($(kb Pss "${webs[@]}") / 1024))
  local paint="-" t
  t="$(mark "$paint_label")"
  [[ -n "$t" ]] && paint=$(((t - t0) / 1000))
  printf '%-5s %-4s %12s ms %8s %8s %10s %10s %8s\n' "$what" "$i" "$paint" "$rss" "$pss" "$own" "$web" "${#webs[@]}"
  [[ "$paint" != - ]] && eval "${what}_paint+=($paint)"
  eval "${what}_rss+=($rss); ${what}_pss+=($pss); ${what}_own+=($own); ${what}_web+=($web)"
  kill "$pid"; wait "$pid" 2>/dev/null
  sleep 0.5
}

printf '%-5s %-4s %15s %8s %8s %10s %10s %8s\n' what run first-paint rss-MB pss-MB own-pss web-pss webkit
declare -a pelk_paint pelk_rss pelk_pss pelk_own pelk_web bare_paint bare_rss bare_pss bare_own bare_web
for ((i = 1; i <= runs; i++)); do
  measure pelk
  measure bare
done
m() { eval "printf '%s\n' \"\${$1[@]}\"" | median; }
echo "first paint: pelk median $(m pelk_paint) ms, a bare web view $(m bare_paint) ms (over $runs runs each)"
echo "memory 10 s after start: pelk $(m pelk_pss) MB PSS ($(m pelk_own) MB the program, $(m pelk_web) MB its web" \
     "processes; $(m pelk_rss) MB RSS), a bare web view $(m bare_pss) MB PSS ($(m bare_own) + $(m bare_web) MB;" \
     "$(m bare_rss) MB RSS)"
