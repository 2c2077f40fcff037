#!/usr/bin/env bash
# Times "open log" in the real program: from the pick on the wheel to the
# viewer having drawn the log (two animation frames after its first rows, as
# the page trace tells), for a job that printed 60 lines and one that printed
# 200 MB (whose viewer gets the 5 MB memory keeps of it), taken in turns in
# one run of the program. Prints each time, the medians, their ratio and the
# bound the big log is held to (1.5 times the small one, or half a second
# more, whichever is larger). It reports; it never fails on time.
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

# The jobs ring lists the newest job first: loud is slice 1, quiet slice 2.
# Opens the log of the job in slice KEY and prints the milliseconds from the
# pick to the log drawn, then those from the page's request to it; closes the
# viewer again.
time_log() {  # time_log KEY NAME
  local label t0 t1 asked
  eval "job_actions $1 $2 || job_actions $1 $2 || job_actions $1 $2" || return 1
  from=$(wc -l <"$TRACE")
  wheel_sends_for 1 || return 1
  wait_for 60 eval 'mark_after "viewer-[0-9a-f]\{32\} loaded" | grep -q .' || return 1
  label="$(tail -n +"$((from + 1))" "$TRACE" | grep -o -m1 '^pelk-trace viewer-[0-9a-f]\{32\} loaded' | cut -d' ' -f2)"
  wait_for 60 traced "$label drawn:viewer_text" || return 1
  t0=$(mark_after "wheel command:")
  asked=$(mark_after "$label command:viewer_text")
  t1=$(mark_after "$label drawn:viewer_text")
  xdotool windowactivate --sync "$(log_viewers | head -1)" key alt+F4 2>/dev/null
  wait_for 30 eval '[[ -z "$(log_viewers)" ]]' || return 1
  echo "$(((t1 - t0) / 1000)) $(((t1 - asked) / 1000))"
}
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)) }'; }

small="" big="" small_req="" big_req=""
for ((i = 1; i <= rounds; i++)); do
  for job in quiet loud; do
    key=2; [[ $job == loud ]] && key=1
    if ! t=$(time_log $key $job | tail -1); then
      echo "     round $i: the $job log's viewer did not draw"
      continue
    fi
    read -r pick req <<<"$t"
    echo "     round $i, the $job log: ${pick} ms from \"open log\" to drawn (${req} ms from the page's request)"
    if [[ $job == quiet ]]; then small+=" $pick" small_req+=" $req"; else big+=" $pick" big_req+=" $req"; fi
  done
done
s=$(median <<<"$small") b=$(median <<<"$big")
if [[ -n "$s" && -n "$b" ]]; then
  bound=$((s * 3 / 2 > s + 500 ? s * 3 / 2 : s + 500))
  echo "     \"open log\" to the log drawn, medians of $rounds: 60 lines ${s} ms, 200 MB ${b} ms;" \
    "ratio $(awk -v b="$b" -v s="$s" 'BEGIN { printf "%.2f", s ? b / s : 0 }');" \
    "the bound for the big one ${bound} ms" \
    "(from the page's request: $(median <<<"$small_req") ms and $(median <<<"$big_req") ms)"
fi
end_road
