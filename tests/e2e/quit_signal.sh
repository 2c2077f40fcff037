#!/usr/bin/env bash
# SIGTERM to the real program while a job runs that has left a daemon behind
# (a double fork and a new session): the program ends through its quit
# sequence with code 0, and no process of the job, the daemon included, is
# left running. What a job that had finished left running is the user's: it
# runs on.
#   quit_signal.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export PELK_TRAY_ALIGN=center
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
rm -rf "$(dirname "$pelk")/e2e-artifacts/quit_signal" && mkdir -p "$(dirname "$pelk")/e2e-artifacts/quit_signal"

project="$HOME/work/daemons"
git_project "$project" <<'YML'
wheel:
- name: Serve
  icon: bolt
  agent: local
  run: "(setsid sleep 1000 </dev/null >/dev/null 2>&1 & echo $! >\"$HOME/daemon.pid\"); echo serving; sleep 1000"
- name: Spawn
  icon: bolt
  agent: local
  run: "setsid sleep 1000 </dev/null >/dev/null 2>&1 & echo $! >\"$HOME/left.pid\""
YML
daemon_started() { [[ -s "$HOME/daemon.pid" ]]; }
daemon_alive() { kill -0 "$(cat "$HOME/daemon.pid")" 2>/dev/null && ! grep -q '^[^)]*) Z' "/proc/$(cat "$HOME/daemon.pid")/stat" 2>/dev/null; }
daemon_gone() { ! daemon_alive; }
# Still asleep: a killed process may take a while to go, running its exit.
left_alive() { [[ -s "$HOME/left.pid" ]] && [[ "$(cut -d' ' -f3 "/proc/$(cat "$HOME/left.pid")/stat" 2>/dev/null)" == S ]]; }
end_left() { [[ -s "$HOME/left.pid" ]] && kill -KILL "$(cat "$HOME/left.pid")" 2>/dev/null; }
trap 'end_left; stop_desktop' EXIT

start_road quit_signal "$pelk" "$project"
pointer_to 640 420
flick 0 -90
check "the slice sent run_recipe" wait_for 30 traced "wheel command:run_recipe"
check "the job starts its daemon" wait_for 30 daemon_started
check "the daemon runs on its own" daemon_alive
check "the job's processes carry its marker" test -n "$(job_processes)"
check "the wheel again" summon_wheel
wheel_key 2
check "a job that leaves a process running ends" wait_for 60 notified "$notes" "spawn is served ✦"
check "what it left runs" left_alive

kill -TERM "$road_pid"
check "SIGTERM ends the program" wait_for 60 bash -c "! kill -0 $road_pid 2>/dev/null"
wait "$road_pid"
code=$?
check "through the quit sequence: code 0" test "$code" -eq 0
check "the daemon is gone" wait_for 30 daemon_gone
check "what the finished job left still runs" left_alive
end_left
check "no job process is left" wait_for 30 no_job_process
check "no GTK criticals or warnings" no_gtk_complaints "$TRACE"
if ((failures > 0)); then echo "--- program output"; grep -v '^pelk-trace' "$TRACE" | tail -40; fi
finish
