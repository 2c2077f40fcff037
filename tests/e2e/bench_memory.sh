#!/usr/bin/env bash
# Memory of the real program in the test desktop, beside a bare WebKitGTK
# window showing an empty page measured in the same run; prints, never fails.
# PSS in MB of the program, its web process and its network process (the
# sandbox's helpers are counted with the program), each run:
#   idle   10 s after start, nothing shown;
#   used   then the panel and the wheel shown once each and hidden again, 5 s
#          after the wheel drew its ring (what the first showings leave behind);
#   bare   the bare window, 10 s after its start.
# PSS splits a shared page among every process that maps it, machine-wide:
# other programs using the same libraries (other WebKit programs, other tests)
# make every figure smaller, hence the reference from the same run.
# PELK_MEMORY_DETAIL=1 also prints, per process of the last run, the PSS of
# each kind of mapping (the GL driver and its compiler, the web engine, ...).
#   bench_memory.sh PATH-TO-PELK [RUNS]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ "${PELK_IN_DESKTOP:-}" != 1 ]]; then exec "$here/desktop.sh" "$0" "$@"; fi
source "$here/lib.sh"
pelk="$1"
runs="${2:-3}"
work="$(mktemp -d)"
TRACE="$work/out.txt"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT

cc -O2 -o "$work/bare" "$here/bare_webview.c" $(pkg-config --cflags --libs webkit2gtk-4.1) ||
  { echo "cannot build the bare web view"; exit 1; }

now_us() { date +%s%6N; }
wait_until_us() { while (($(now_us) < $1)); do sleep 0.1; done; }
tree() {  # tree PID: the pid and all its descendants
  local p
  echo "$1"
  for p in $(pgrep -P "$1"); do tree "$p"; done
}
pss_kb() {  # pss_kb PIDS...: PSS summed over /proc/PID/smaps_rollup
  local sum=0 v p
  for p in "$@"; do
    v="$(awk '$1 == "Pss:" { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null)"
    sum=$((sum + ${v:-0}))
  done
  echo "$sum"
}
# The PSS of each kind of mapping of one process, in MB.
kinds() {  # kinds PID
  awk '/^[0-9a-f]+-[0-9a-f]+ / {
         n = $6
         if (n ~ /libLLVM|\/dri\/|libGL|libEGL|libgbm|libglapi|libGLdispatch|libepoxy/) k = "gl-driver"
         else if (n ~ /libwebkit2gtk|libjavascriptcoregtk/) k = "web-engine"
         else if (n ~ /libflite/) k = "speech-data"
         else if (n ~ /\.so/) k = "other-libs"
         else if (n == "" || n ~ /^\[(heap|anon|stack)/) k = "heap+anon"
         else if (n ~ /memfd:|SYSV|dev\/shm/) k = "shared-buffers"
         else k = "other"
       }
       $1 == "Pss:" { s[k] += $2 }
       END { for (k in s) printf " %s %.1f", k, s[k] / 1024 }' "/proc/$1/smaps"
}

# measure_tree WHAT ROOT: one row (program, web, network, total in MB) and the
# figures appended to the arrays of WHAT.
measure_tree() {
  local what="$1" root="$2" p c own=() web=() net=()
  for p in $(tree "$root"); do
    c="$(cat "/proc/$p/comm" 2>/dev/null)"
    case "$c" in
      WebKitWebProces) web+=("$p") ;;
      WebKitNetworkPr) net+=("$p") ;;
      *) own+=("$p") ;;
    esac
  done
  local o=$(($(pss_kb "${own[@]}") / 1024)) w=$(($(pss_kb "${web[@]}") / 1024)) n=$(($(pss_kb "${net[@]}") / 1024))
  printf '%-5s %-4s %10s %10s %10s %10s\n' "$what" "$i" "$o" "$w" "$n" "$((o + w + n))"
  eval "${what}_own+=($o); ${what}_web+=($w); ${what}_net+=($n); ${what}_all+=($((o + w + n)))"
  if [[ -n "${PELK_MEMORY_DETAIL:-}" && $i == "$runs" ]]; then
    for p in "${own[0]}" "${web[@]}" "${net[@]}"; do
      echo "      $what $(cat "/proc/$p/comm"):$(kinds "$p")"
    done
  fi
}

run_pelk() {
  : >"$TRACE"
  local t0 pid
  t0="$(now_us)"
  PELK_TRACE_PAGES=1 "$pelk" >"$TRACE" 2>&1 &
  pid=$!
  wait_for 60 traced "menu loaded" && wait_for 60 traced "wheel loaded" || echo "warning: the pages did not load"
  wait_until_us $((t0 + 10000000))
  measure_tree idle "$pid"
  # A second start shows the panel; the hot key then shows the wheel, which
  # hides the panel; Escape hides the wheel.
  "$pelk"
  wait_for 30 traced "menu painted" || echo "warning: the panel was not painted"
  local drawn
  drawn="$(traced_count "wheel drawn")"
  xdotool mousemove 640 400
  hotkey_tap
  wait_for 30 eval '(($(traced_count "wheel drawn") > drawn))' || echo "warning: the wheel drew no ring"
  t0="$(now_us)"
  xdotool key Escape
  wait_for 10 hidden wheel || echo "warning: the wheel stayed up"
  wait_until_us $((t0 + 5000000))
  measure_tree used "$pid"
  kill "$pid"
  wait "$pid" 2>/dev/null
}

run_bare() {
  local t0 pid
  t0="$(now_us)"
  "$work/bare" >"$work/bare.out" 2>&1 &
  pid=$!
  wait_until_us $((t0 + 10000000))
  measure_tree bare "$pid"
  kill "$pid"
  wait "$pid" 2>/dev/null
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }
m() { eval "printf '%s\n' \"\${$1[@]}\"" | median; }

printf '%-5s %-4s %10s %10s %10s %10s\n' what run program web network total
declare -a idle_own idle_web idle_net idle_all used_own used_web used_net used_all bare_own bare_web bare_net bare_all
for ((i = 1; i <= runs; i++)); do
  run_pelk
  sleep 0.5
  run_bare
  sleep 0.5
done
for w in idle used bare; do
  case $w in
    idle) label="pelk idle, 10 s after start" ;;
    used) label="pelk after the panel and wheel showed" ;;
    bare) label="a bare web view, 10 s after start" ;;
  esac
  echo "memory (PSS, median of $runs): $label: $(m ${w}_all) MB (program $(m ${w}_own)," \
       "web $(m ${w}_web), network $(m ${w}_net))"
done
