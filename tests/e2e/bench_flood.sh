#!/usr/bin/env bash
# The program under a flood of job output, in the test desktop with the wheel
# and panel pages loaded. Per case: the run time beside the same output sent
# through a plain pipe to `cat` in the same run, the CPU time of the program
# and of its web processes, the longest gap between two UI-thread iterations
# (a 1 ms timer), the hot key pressed during the flood (press to wheel mapped,
# and press to the wheel painted with its ring: the page trace's "drawn"
# mark), the memory before and after (PSS of the process tree) and the bytes in
# the jobs' logs. The line cases run once more with every other core busy (a
# `yes` each; PELK_FLOOD_BUSY=0 leaves that out). It reports; it never fails
# on time.
#   bench_flood.sh PATH-TO-PELK_FLOOD [MEGABYTES] [CASES: a pattern of case names]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ "${PELK_IN_DESKTOP:-}" != 1 ]]; then exec "$here/desktop.sh" "$0" "$@"; fi
flood="$1"
mb="${2:-100}"
only="${3:-}"
bytes=$((mb * 1048576))
work="$(mktemp -d)"
busy=()
stop_busy() {
  [[ ${#busy[@]} -gt 0 ]] && kill "${busy[@]}" 2>/dev/null
  busy=()
}
trap 'stop_busy; kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP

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
  rm -f "$work/go"
  PELK_TRACE_PAGES=1 PELK_FLOOD_GO="$work/go" PELK_FLOOD_LISTED="${listed:-0}" "$flood" "$shape" "$amount" "$jobs" "$mode" >"$out" 2>"$work/err.txt" &
  local pid=$!
  local wheel=""
  for _ in $(seq 100); do
    for w in $(xdotool search --class '^pelk$' 2>/dev/null); do
      xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q '"wheel"' && wheel="$w"
    done
    [[ -n "$wheel" ]] && break
    sleep 0.1
  done
  # Set up while the program waits for the word: the presses start with the flood.
  xdotool windowactivate --sync "$term" mousemove 640 400 2>/dev/null
  local pss0
  pss0="$(pss_mb $(tree "$pid"))"
  : >"$work/presses.txt"
  touch "$work/go"
  for _ in $(seq 500); do grep -q '^flood started' "$out" && break; sleep 0.01; done
  while ! grep -q '^flood done' "$out" && kill -0 "$pid" 2>/dev/null; do
    "$work/maptime" 1 "$wheel" "$term" 250 >>"$work/presses.txt" 2>>"$work/maptime.err" || break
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
  # Each press paired with the wheel's first "drawn" mark after it and before the next press.
  local drawn
  drawn="$(awk 'NR == FNR { if ($1 == "pelk-trace" && $2 == "wheel" && $3 == "drawn") d[++m] = $4; next }
    { p[++n] = $2 }
    END {
      j = 1
      for (i = 1; i <= n; i++) {
        while (j <= m && d[j] < p[i]) j++
        if (j <= m && (i == n || d[j] < p[i + 1])) printf "%.3f\n", (d[j] - p[i]) / 1000
      }
    }' "$work/err.txt" "$work/presses.txt" | sort -n | awk -v presses="$(wc -l <"$work/presses.txt")" '{ t[NR] = $1 } END {
    if (NR == 0) { print "no drawn ring seen"; exit }
    printf "%d of %d presses, median %.1f ms, max %.1f ms", NR, presses, (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2, t[NR] }')"
  echo "== $name"
  awk -v s="$secs" -v r="$ref_ms" 'BEGIN {
    printf "  run %.2f s; the same output through a pipe to cat: %.2f s (%.1fx)\n", s, r / 1000, (r > 0) ? s * 1000 / r : 0 }'
  echo "$cpu" | awk -v g="$gap" '{ printf "  CPU: pelk %.2f s, web processes %.2f s; worst UI-thread gap %s ms\n", $2, $3, g }'
  echo "  hot key during the flood: to the wheel mapped $keys; to the wheel painted with its ring $drawn"
  [[ -s "$work/maptime.err" ]] && sed 's/^/  timer: /' "$work/maptime.err" && : >"$work/maptime.err"
  echo "  memory (PSS of the tree): ${pss0} MB before, ${pss1} MB after; jobs ${njobs:-?}, failed ${failed:-?}; log bytes ${logb:-?} for $((produced * jobs)) bytes of output"
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  sleep 0.5
}

lines_cmd="yes \"\$(printf 'x%.0s' \$(seq 1 99))\" | head -c $bytes"
run_case "$mb MB in lines of 100 bytes" lines "$bytes" 1 plain "$lines_cmd"
run_case "$mb MB in lines of 100 bytes, stream-json" lines "$bytes" 1 stream "$lines_cmd"
if [[ "${PELK_FLOOD_BUSY:-1}" != 0 ]]; then
  for _ in $(seq 2 "$(nproc)"); do yes >/dev/null & busy+=($!); done
  run_case "$mb MB in lines of 100 bytes, ${#busy[@]} other cores busy" lines "$bytes" 1 plain "$lines_cmd"
  run_case "$mb MB in lines of 100 bytes, stream-json, ${#busy[@]} other cores busy" lines "$bytes" 1 stream "$lines_cmd"
  stop_busy
fi
run_case "$mb MB without a line feed" nolf "$bytes" 1 plain "head -c $bytes /dev/zero | tr '\\0' x"
run_case "$mb MB of line feeds alone" lf "$bytes" 1 plain "head -c $bytes /dev/zero | tr '\\0' '\\n'"
listed=100 run_case "$mb MB in lines of 100 bytes, 100 finished jobs listed" lines "$bytes" 1 plain "$lines_cmd"
listed=1000 run_case "$mb MB in lines of 100 bytes, 1000 finished jobs listed" lines "$bytes" 1 plain "$lines_cmd"
run_case "1 job, a line every millisecond for 5000 lines (the reference of the 200)" tick 5000 1 plain \
  "perl -e '\$|=1; for my \$i (1..5000) { print \"line \$i\\n\"; select(undef,undef,undef,0.001) }'"
run_case "200 jobs, each a line every millisecond for 5000 lines" tick 5000 200 plain \
  "perl -e '\$|=1; for my \$i (1..5000) { print \"line \$i\\n\"; select(undef,undef,undef,0.001) }'"
