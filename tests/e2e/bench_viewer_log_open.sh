#!/usr/bin/env bash
# Times "open log" in the real program: from the pick on the wheel to the
# viewer having drawn the log (two animation frames after its first rows, as
# the page trace tells), for a job that printed 60 lines and one that printed
# 200 MB (whose viewer gets the 5 MB memory keeps of it), taken in turns in
# one run of the program. Prints each time step by step (the page trace's
# marks: the window and its page, the page's request, the text made on the
# commands' worker and read out of its JSON, handed to the engine, streamed
# to the page, and the page's own steps up to its first rows drawn), the
# medians and spreads of each step for both logs side by side, their ratio
# and the bound the big log is held to (1.5 times the small one, or half a
# second more, whichever is larger). It reports; it never fails on time.
#   bench_viewer_log_open.sh PATH-TO-PELK [ROUNDS]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
rounds="${2:-5}"

project="$HOME/work/loud"
mkdir -p "$project"
cat >"$project/.pelk.yml" <<'YML'
wheel:
- name: quiet
  agent: local
  run: "seq 60"
- name: loud
  agent: local
  run: "yes | head -c 200000000"
YML

start_road bench_viewer_log_open "$pelk" "$project"
check "the hot key shows the project's wheel" summon_wheel
xdotool key 1
check "the quiet job runs and ends" wait_for 120 jobs_served 1
check "the hot key shows the project's wheel again" summon_wheel
xdotool key 2
check "the loud job prints 200 MB and ends" wait_for 120 jobs_served 2

# The marks of one opening, in order (the pick is the wheel's command), and
# the steps between each and the one before it.
marks=(pick loaded command:viewer_text made:viewer_text read:viewer_text answered:viewer_text
  page:response page:read page:measured page:cut page:shown drawn:viewer_text)
steps=("the window and its page loaded" "the page asks for its text"
  "the text made on the worker (tail, JSON)" "the JSON read back" "handed to the engine (UI thread)"
  "the engine: to the page's response" "the engine: the body streamed" "the page: fonts measured"
  "the page: first rows cut" "the page: first rows placed" "two frames to the screen")

# The jobs ring lists the newest job first: loud is slice 1, quiet slice 2.
# Opens the log of the job in slice KEY and prints the time of each mark in
# microseconds ("-" for one that did not come) and the bytes of the text;
# closes the viewer again.
time_log() {  # time_log KEY NAME
  local label m line times=() bytes
  eval "job_actions $1 $2 || job_actions $1 $2 || job_actions $1 $2" || return 1
  from=$(wc -l <"$TRACE")
  wheel_sends_for 1 || return 1
  wait_for 60 eval 'mark_after "viewer-[0-9a-f]\{32\} loaded" | grep -q .' || return 1
  label="$(tail -n +"$((from + 1))" "$TRACE" | grep -o -m1 '^pelk-trace viewer-[0-9a-f]\{32\} loaded' | cut -d' ' -f2)"
  wait_for 60 traced "$label drawn:viewer_text" || return 1
  for m in "${marks[@]}"; do
    if [[ $m == pick ]]; then line=$(mark_after "wheel command:"); else line=$(mark_after "$label $m"); fi
    times+=("${line:--}")
  done
  bytes=$(tail -n +"$((from + 1))" "$TRACE" | grep -m1 "^pelk-trace $label read:viewer_text" | awk '{ print $(NF - 1) }')
  xdotool windowactivate --sync "$(log_viewers | head -1)" key alt+F4 2>/dev/null
  wait_for 30 eval '[[ -z "$(log_viewers)" ]]' || return 1
  echo "${times[*]} ${bytes:--}"
}
# Milliseconds between the marks of a line of time_log: each step, then the
# whole (pick to drawn) and the page's request to drawn; "-" where a mark is
# missing.
steps_of() {
  awk -v n="${#marks[@]}" '{
    for (i = 2; i <= n; i++) printf "%s ", ($i == "-" || $(i - 1) == "-") ? "-" : sprintf("%.1f", ($i - $(i - 1)) / 1000)
    printf "%s %s\n", ($n == "-" || $1 == "-") ? "-" : sprintf("%.1f", ($n - $1) / 1000),
      ($n == "-" || $3 == "-") ? "-" : sprintf("%.1f", ($n - $3) / 1000) }'
}
# "median (min–max)" of the numbers on standard input.
spread() {
  grep -E '^[0-9.]+$' | sort -n | awk '{ v[NR] = $1 } END {
    if (!NR) { print "-"; exit }
    printf "%.1f (%.1f–%.1f)", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }'
}
median() { spread | cut -d' ' -f1; }

: >"$work/quiet.txt"
: >"$work/loud.txt"
for ((i = 1; i <= rounds; i++)); do
  for job in quiet loud; do
    key=2; [[ $job == loud ]] && key=1
    if ! t=$(time_log $key $job | tail -1); then
      echo "     round $i: the $job log's viewer did not draw"
      continue
    fi
    read -ra ms <<<"$(steps_of <<<"$t")"
    echo "     round $i, the $job log ($(awk '{ print $NF }' <<<"$t") bytes): ${ms[-2]} ms from \"open log\" to drawn" \
      "(${ms[-1]} ms from the page's request); steps: ${ms[*]:0:${#steps[@]}}"
    steps_of <<<"$t" >>"$work/$job.txt"
  done
done
# Each step's median and spread for both logs, side by side.
printf '     %-42s %-26s %s\n' "step (ms, median (min–max) of $rounds)" "60 lines" "200 MB"
for ((k = 0; k < ${#steps[@]} + 2; k++)); do
  name="${steps[k]:-}"
  ((k == ${#steps[@]})) && name="\"open log\" to drawn"
  ((k == ${#steps[@]} + 1)) && name="the page's request to drawn"
  printf '     %-42s %-26s %s\n' "$name" "$(awk -v c=$((k + 1)) '{ print $c }' "$work/quiet.txt" | spread)" \
    "$(awk -v c=$((k + 1)) '{ print $c }' "$work/loud.txt" | spread)"
done
total=$((${#steps[@]} + 1))
s=$(awk -v c=$total '{ print $c }' "$work/quiet.txt" | median)
b=$(awk -v c=$total '{ print $c }' "$work/loud.txt" | median)
if [[ "$s" != - && "$b" != - ]]; then
  bound=$(awk -v s="$s" 'BEGIN { printf "%.0f", (s * 1.5 > s + 500 ? s * 1.5 : s + 500) }')
  echo "     \"open log\" to the log drawn, medians of $rounds: 60 lines ${s} ms, 200 MB ${b} ms;" \
    "ratio $(awk -v b="$b" -v s="$s" 'BEGIN { printf "%.2f", s ? b / s : 0 }');" \
    "the bound for the big one ${bound} ms ($(awk -v b="$b" -v bd="$bound" 'BEGIN { print (b <= bd ? "within" : "over") }'))"
fi
end_road
