#!/usr/bin/env bash
# Start-up figures of the real program in the test desktop; prints them, never
# fails on time. Per run: the time from exec to each page loaded and to the
# first painted page (the tray panel, asked for by a second start right after
# the first), then, 4.5 s after start, the memory of the program with all its
# web processes: RSS and PSS summed over the process tree.
#   bench_startup.sh PATH-TO-PELK [RUNS]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ "${PELK_IN_DESKTOP:-}" != 1 ]]; then exec "$here/desktop.sh" "$0" "$@"; fi
pelk="$1"
runs="${2:-5}"
out="$(mktemp)"
trap 'rm -f "$out"; kill $(jobs -p) 2>/dev/null' EXIT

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

printf '%-4s %12s %12s %14s %10s %10s %8s\n' run wheel-load menu-load first-paint rss-MB pss-MB webproc
declare -a paints pss_all rss_all
for ((i = 1; i <= runs; i++)); do
  : >"$out"
  t0="$(now_us)"
  PELK_TRACE_PAGES=1 "$pelk" >"$out" 2>&1 &
  pid=$!
  sleep 0.05
  "$pelk"  # hands over to the first one as soon as it listens: shows the panel
  for _ in $(seq 100); do [[ -n "$(mark "menu painted")" ]] && break; sleep 0.05; done
  while (($(now_us) - t0 < 4500000)); do sleep 0.1; done
  pids=($(tree "$pid"))
  webproc=0
  for p in "${pids[@]}"; do [[ "$(cat "/proc/$p/comm" 2>/dev/null)" == WebKitWebProces* ]] && webproc=$((webproc + 1)); done
  rss=$(($(kb Rss "${pids[@]}") / 1024)); pss=$(($(kb Pss "${pids[@]}") / 1024))
  ms() { local t; t="$(mark "$1")"; [[ -n "$t" ]] && echo $(((t - t0) / 1000)) || echo -; }
  paint="$(ms "menu painted")"
  printf '%-4s %10s ms %10s ms %12s ms %10s %10s %8s\n' "$i" "$(ms "wheel loaded")" "$(ms "menu loaded")" "$paint" \
    "$rss" "$pss" "$webproc"
  [[ "$paint" != - ]] && paints+=("$paint")
  rss_all+=("$rss"); pss_all+=("$pss")
  kill "$pid"; wait "$pid" 2>/dev/null
  sleep 0.5
done
echo "median first paint: $(printf '%s\n' "${paints[@]}" | median) ms over ${#paints[@]} runs;" \
     "median memory: $(printf '%s\n' "${rss_all[@]}" | median) MB RSS, $(printf '%s\n' "${pss_all[@]}" | median) MB PSS"
