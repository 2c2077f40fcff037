#!/usr/bin/env bash
# The log of a job that printed 200 MB in the real program: "open log" shows
# its text whole (its head, the line saying what was left out, its newest
# part), and a wheel summoned while the viewer loads it is drawn at once (the
# pages share one web process: a viewer that holds it holds the wheel).
# Closing the viewer gives back the web process's memory. Prints how long a
# 60-line log and the big one each took from "open log" to their text drawn,
# and the web processes' memory; the times are figures, never checks.
#   viewer_big_log.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"

# Not a repository: the jobs' actions begin with "open log".
project="$HOME/work/loud"
mkdir -p "$project"
cat >"$project/.pelk.yml" <<'YML'
wheel:
- name: quiet
  agent: local
  run: "seq 60"
- name: loud
  agent: local
  run: "echo first-of-the-loud; yes | head -c 200000000; echo last-of-the-loud"
YML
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
check "the quiet job runs and ends" wait_for 120 jobs_served 1
check "the hot key shows the project's wheel again" summon_wheel
xdotool key 2
check "the loud job prints 200 MB and ends" wait_for 120 jobs_served 2

# The jobs ring lists the newest job first: the loud one is its slice 1, the
# quiet one its slice 2. A tap of the hot key on a starved machine can read as
# a hold whose release dismisses the wheel: the road is tried again then.
# "never" for a mark that did not come.
ms() { [[ -n "$1" && -n "$2" ]] && echo "$((($2 - $1) / 1000)) ms" || echo never; }
# Picks "open log" for the job in slice KEY of the jobs ring; sets $label (the
# viewer's window) and $from (the trace's line before the pick).
open_log() {  # open_log KEY NAME
  check "the jobs ring offers the $2 job's actions" eval "job_actions $1 $2 || job_actions $1 $2 || job_actions $1 $2"
  check "with \"open log\" first" page_shows wheel "open log"
  from=$(wc -l <"$TRACE")
  wheel_key 1
  check "a log viewer opens" wait_for 30 eval '[[ -n "$(log_viewers)" ]]'
  check "its page loads" wait_for 60 eval 'mark_after "viewer-[0-9a-f]\{32\} loaded" | grep -q .'
  label="$(tail -n +"$((from + 1))" "$TRACE" | grep -o -m1 '^pelk-trace viewer-[0-9a-f]\{32\} loaded' | cut -d' ' -f2)"
  check "its page asks for the log" wait_for 30 traced "$label command:viewer_text"
}
close_viewer() {
  xdotool windowactivate --sync "$(log_viewers | head -1)" key alt+F4 2>/dev/null
  check "closing the viewer" wait_for 30 eval '[[ -z "$(log_viewers)" ]]'
}

open_log 2 quiet
check "the viewer draws the quiet log" wait_for 60 traced "$label drawn:viewer_text"
check "its lines are the job's" page_shows "$label" "1 | 2 | 3 | 4"
small=$(ms "$(mark_after "wheel command:")" "$(mark_after "$label drawn:viewer_text")")
close_viewer

before=$(web_mb)
open_log 1 loud
asked=$(mark_after "$label command:viewer_text")
# While the viewer takes its 5 MB: the hot key again.
n=$(traced_count "wheel drawn:ring")
xdotool windowactivate --sync "$TERMINAL_WINDOW" 2>/dev/null
hotkey_tap
check "the wheel summoned meanwhile shows" wait_for 15 visible wheel
check "and is drawn" wait_for 15 eval '(( $(traced_count "wheel drawn:ring") > n ))'
xdotool key Escape
check "the viewer draws the log" wait_for 60 traced "$label drawn:viewer_text"
check "its first lines are the job's" page_shows "$label" "first-of-the-loud | y | y | y"
during=$(web_mb)
drawn=$(mark_after "$label drawn:viewer_text")
big=$(ms "$(mark_after "wheel command:")" "$drawn")
summon=$(mark_after "wheel event:summon")
meanwhile=$(ms "$summon" "$(awk -v t="$summon" '$1 == "pelk-trace" && $2 " " $3 == "wheel drawn:ring" && $NF > t { print $NF; exit }' "$TRACE")")

# Select all, then copy: the page's whole text, as the program served it.
v="$(log_viewers | head -1)"
xdotool windowactivate --sync "$v" key ctrl+a key ctrl+c 2>/dev/null
copied="$work/copied.txt"
clip() { xclip -o -selection clipboard >"$copied" 2>/dev/null && (($(stat -c %s "$copied") > 4000000)); }
check "the whole text is copied" wait_for 30 clip
lines() { "$1" -n "$2" "$copied" | tr '\n' ' '; }
# The log begins with the command line the job ran.
check "it begins with the job's first line" eval '[[ "$(lines head 5)" == *"first-of-the-loud y y " ]]'
check "it says what was left out and where the whole log is" \
  grep -q '^\[… [0-9,]* bytes left out here; the whole output is in .*\.log\]$' "$copied"
check "it ends with the job's last line" eval '[[ "$(lines tail 3)" == "y y last-of-the-loud"* ]]'
echo "     the copied text: $(stat -c %s "$copied") bytes"

xdotool windowactivate --sync "$v" key ctrl+End 2>/dev/null
close_viewer
# The web process frees what the page held after a collection: wait for it.
settled() { (($(web_mb) <= before + 40)); }
check "the web processes give back the viewer's memory" wait_for 60 settled
echo "     from \"open log\" to the log drawn: 60 lines ${small}, the 200 MB job's ${big}" \
  "(its page's request to its text drawn: $(ms "$asked" "$drawn"));" \
  "the hot key's summon to the wheel drawn meanwhile: ${meanwhile}"
echo "     web processes (PSS): ${before} MB before, ${during} MB with the viewer, $(web_mb) MB after closing it"
end_road
