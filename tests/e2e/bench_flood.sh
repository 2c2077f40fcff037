#!/usr/bin/env bash
# The program under a flood of job output, in the test desktop with the wheel
# and panel pages loaded. Per case: the run time beside the same output sent
# through a plain pipe to `cat` in the same run, the CPU time of the program
# and of its web processes, the longest gap between two UI-thread iterations
# (a 1 ms timer), the hot key (press to wheel mapped) pressed during the
# flood, the memory before and after (PSS of the process tree) and the bytes in
# the jobs' logs. It reports; it never fails on time.
#   bench_flood.sh PATH-TO-PELK_FLOOD [MEGABYTES] [CASES: a pattern of case names]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ "${PELK_IN_DESKTOP:-}" != 1 ]]; then exec "$here/desktop.sh" "$0" "$@"; fi
flood="$1"
mb="${2:-100}"
only="${3:-}"
bytes=$((mb * 1048576))
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT

cc -O2 -o "$work/maptime" "$here/maptime.c" -lX11 -lXtst || { echo "cannot build the timer"; exit 1; }

tree() {  # tree PID: the pid and all its descendants
  local p
  echo "$1"
  for p in $(pgrep -P "$1"); do tree "$p"; done
}
pss_mb() {  # pss_mb PIDS...
  local sum=0 p v
  for p in "$@"; do
    v="$(awk '$1 == "Pss:" { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null)"
    sum=$((sum + ${v:-0}))
  done
  echo $((sum / 1024))
}
now_ms() { date +%s%3N; }

# A terminal in front, as the user would have it; the wheel hides when it
# gets the focus back.
title="flood - vim"
if command -v xterm >/dev/null; then xterm -T "$title" -e sleep 3600 & else xmessage -title "$title" "$title" & fi
term=""
for _ in $(seq 100); do term="$(xdotool search --name '^flood - vim$' 2>/dev/null | head -1)"; [[ -n "$term" ]] && break; sleep 0.1; done
[[ -n "$term" ]] || { echo "no terminal"; exit 1; }

# case: name, shape, bytes (lines for tick), jobs, stream, reference command;
# `listed=N run_case …` lists N finished jobs before the flood
run_case() {
  local name="$1" shape="$2" amount="$3" jobs="$4" mode="$5" reference="$6"
  [[ -n "$only" && ! "$name" =~ $only ]] && return
  local out="$work/out.txt" t0 ref_ms produced
  t0="$(now_ms)"; produced="$(bash -c "$reference" | cat | wc -c)"; ref_ms=$(($(now_ms) - t0))
  : >"$out"
  PELK_FLOOD_LISTED="${listed:-0}" "$flood" "$shape" "$amount" "$jobs" "$mode" >"$out" 2>"$work/err.txt" &
  local pid=$!
  local wheel=""
  for _ in $(seq 100); do
    for w in $(xdotool search --class '^pelk$' 2>/dev/null); do
      xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q '"wheel"' && wheel="$w"
    done
    [[ -n "$wheel" ]] && break
    sleep 0.1
  done
  for _ in $(seq 100); do grep -q '^flood started' "$out" && break; sleep 0.05; done
  xdotool windowactivate --sync "$term" mousemove 640 400 2>/dev/null
  local pss0
  pss0="$(pss_mb $(tree "$pid"))"
  : >"$work/presses.txt"
  while ! grep -q '^flood done' "$out" && kill -0 "$pid" 2>/dev/null; do
    "$work/maptime" 1 "$wheel" "$term" >>"$work/presses.txt" 2>/dev/null || break
  done
  for _ in $(seq 600); do grep -q '^log bytes' "$out" && break; sleep 0.1; done
  local pss1 cpu
  pss1="$(pss_mb $(tree "$pid"))"
  cpu="$(grep '^cpu ' "$out")"
  read -r _ _ secs njobs failed <<<"$(grep '^flood done' "$out")"
  local gap logb
  gap="$(awk '/^ui worst gap/ { print $4 }' "$out")"
  logb="$(awk '/^log bytes/ { print $3 }' "$out")"
  local keys
  keys="$(sort -n "$work/presses.txt" | awk '{ t[NR] = $1 } END {
    if (NR == 0) { print "no press"; exit }
    printf "%d presses, median %.1f ms, max %.1f ms", NR, (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2, t[NR] }')"
  echo "== $name"
  awk -v s="$secs" -v r="$ref_ms" 'BEGIN {
    printf "  run %.2f s; the same output through a pipe to cat: %.2f s (%.1fx)\n", s, r / 1000, (r > 0) ? s * 1000 / r : 0 }'
  echo "$cpu" | awk -v g="$gap" '{ printf "  CPU: pelk %.2f s, web processes %.2f s; worst UI-thread gap %s ms\n", $2, $3, g }'
  echo "  hot key during the flood: $keys"
  echo "  memory (PSS of the tree): ${pss0} MB before, ${pss1} MB after; jobs ${njobs:-?}, failed ${failed:-?}; log bytes ${logb:-?} for $((produced * jobs)) bytes of output"
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  sleep 0.5
}

lines_cmd="yes \"\$(printf 'x%.0s' \$(seq 1 99))\" | head -c $bytes"
run_case "$mb MB in lines of 100 bytes" lines "$bytes" 1 plain "$lines_cmd"
run_case "$mb MB in lines of 100 bytes, stream-json" lines "$bytes" 1 stream "$lines_cmd"
run_case "$mb MB without a line feed" nolf "$bytes" 1 plain "head -c $bytes /dev/zero | tr '\\0' x"
run_case "$mb MB of line feeds alone" lf "$bytes" 1 plain "head -c $bytes /dev/zero | tr '\\0' '\\n'"
listed=100 run_case "$mb MB in lines of 100 bytes, 100 finished jobs listed" lines "$bytes" 1 plain "$lines_cmd"
listed=1000 run_case "$mb MB in lines of 100 bytes, 1000 finished jobs listed" lines "$bytes" 1 plain "$lines_cmd"
run_case "1 job, a line every millisecond for 5000 lines (the reference of the 200)" tick 5000 1 plain \
  "perl -e '\$|=1; for my \$i (1..5000) { print \"line \$i\\n\"; select(undef,undef,undef,0.001) }'"
run_case "200 jobs, each a line every millisecond for 5000 lines" tick 5000 200 plain \
  "perl -e '\$|=1; for my \$i (1..5000) { print \"line \$i\\n\"; select(undef,undef,undef,0.001) }'"
