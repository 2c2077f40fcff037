#!/usr/bin/env bash
# The log of a job that printed 200 MB in the real program: "open log" shows
# its text, and a wheel summoned while the viewer loads it is drawn at once
# (the pages share one web process: a viewer that holds it holds the wheel).
# Closing the viewer gives back the web process's memory. Prints how long
# each took and the web processes' memory.
#   viewer_big_log.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"

# Not a repository: the job's actions begin with "open log".
project="$HOME/work/loud"
mkdir -p "$project"
cat >"$project/.pelk.yml" <<'YML'
wheel:
- name: loud
  agent: local
  run: "yes | head -c 200000000"
YML
viewers() { xdotool search --name '^pelk · log$' 2>/dev/null; }
# Resident memory of the program's web processes, in MB.
web_mb() {
  local total=0 p
  for p in $(pgrep -f WebKitWebProcess); do
    [[ "$(tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -c "^HOME=$HOME\$")" == 1 ]] || continue
    total=$((total + $(awk '/^Pss:/ { s += $2 } END { print s }' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
  done
  echo $((total / 1024))
}

start_road viewer_big_log "$pelk" "$project"
check "the hot key shows the project's wheel" summon_wheel
xdotool key 1
check "its slice starts the job, which prints 200 MB" wait_for 120 grep -q "served" "$notes"

# A tap of the hot key on a starved machine can read as a hold whose release
# dismisses the wheel: the road to the job's actions is tried again then.
job_actions() {
  jobs_ring && wait_for 30 page_shows wheel "loud" && wheel_sends_for 1 && wait_for 30 page_shows wheel "open log"
}
check "the jobs ring offers the job's actions" eval 'job_actions || job_actions || job_actions'
check "with \"open log\" first" page_shows wheel "open log"
before=$(web_mb)
wheel_key 1
check "a log viewer opens" wait_for 30 eval '[[ -n "$(viewers)" ]]'
check "its page loads" wait_for 60 eval "grep -q '^pelk-trace viewer-[0-9a-f]\{32\} loaded' \"\$TRACE\""
label="$(grep -o -m1 '^pelk-trace viewer-[0-9a-f]\{32\} loaded' "$TRACE" | cut -d' ' -f2)"
check "its page asks for the log" wait_for 30 traced "$label command:viewer_text"

# While the viewer takes its 5 MB: the hot key again.
n=$(traced_count "wheel drawn:ring")
xdotool windowactivate --sync "$TERMINAL_WINDOW" 2>/dev/null
hotkey_tap
check "the wheel summoned meanwhile shows" wait_for 15 visible wheel
check "and is drawn" wait_for 15 eval '(( $(traced_count "wheel drawn:ring") > n ))'
xdotool key Escape
check "the viewer draws the log" wait_for 60 traced "$label drawn:viewer_text"
check "its first lines are the job's" page_shows "$label" "y | y | y"
during=$(web_mb)
# The times, from the page trace (microseconds).
at() { grep -m1 "^pelk-trace $1" "$TRACE" | awk '{ print $NF }'; }
after() { awk -v t="$2" -v w="$1" '$1 == "pelk-trace" && $2 " " $3 == w && $NF > t { print $NF; exit }' "$TRACE"; }
# "never" for a mark that did not come.
ms() { [[ -n "$1" && -n "$2" ]] && echo "$((($2 - $1) / 1000)) ms" || echo never; }
asked=$(at "$label command:viewer_text")
summon=$(after "wheel event:summon" "$asked")
echo "     the viewer's command to its answer drawn: $(ms "$asked" "$(at "$label drawn:viewer_text")");" \
  "the hot key's summon to the wheel drawn meanwhile: $(ms "$summon" "$(after "wheel drawn:ring" "$summon")")"

v="$(viewers | head -1)"
xdotool windowactivate --sync "$v" key ctrl+End 2>/dev/null
xdotool windowactivate --sync "$v" key alt+F4 2>/dev/null
check "closing the viewer" wait_for 30 eval '[[ -z "$(viewers)" ]]'
# The web process frees what the page held after a collection: wait for it.
settled() { (($(web_mb) <= before + 40)); }
check "the web processes give back the viewer's memory" wait_for 60 settled
echo "     web processes (PSS): ${before} MB before, ${during} MB with the viewer, $(web_mb) MB after closing it"
end_road
