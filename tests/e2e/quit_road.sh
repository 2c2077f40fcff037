#!/usr/bin/env bash
# Quitting always ends the program, whatever its worker, git or a hook is
# doing, with the running jobs ended first. The program is started once per
# situation:
#   - a checkout hook that leaves a process behind holding git's output (an
#     indexer): the worktree launch still starts its job, and SIGTERM ends the
#     program; SIGTERM also while that hook is still running;
#   - "quit pelk" from the tray while a launch waits on a slow git and will
#     then ask the UI thread for the screen ({screenshot} with no window
#     captured: the wheel opened from the tray on the last project);
#   - a job whose output a stranger holds (a process that left the job's
#     family and its marker): SIGTERM still ends the program, and a second
#     SIGTERM during the quit (held by the hot key held down) ends it at once
#     with 128 + 15.
# Every process the test leaves behind on purpose is ended by the test.
#   quit_road.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export PELK_TRAY_ALIGN=center
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"

project="$HOME/work/quitter"
git_project "$project" <<'YML'
wheel:
- name: Look
  icon: camera
  agent: local
  run: "echo on {branch}: {screenshot}; exec sleep 1000"
- name: Tidy
  icon: hammer
  agent: local
  run: "echo $$ >\"$HOME/tidy.pid\"; exec sleep 1000"
  worktree: true
- name: Leak
  icon: bolt
  agent: local
  run: "(env -u PELK_JOB setsid sleep 900 & echo $! >\"$HOME/strangers\"); echo $$ >\"$HOME/leak.pid\"; exec sleep 1000"
YML

# git on the tool path (~/.local/bin comes first) that takes its time over
# `git branch` (the {branch} placeholder) while ~/slow-git exists.
mkdir -p "$HOME/.local/bin"
cat >"$HOME/.local/bin/git" <<'GIT'
#!/bin/sh
if [ "$1" = branch ] && [ -e "$HOME/slow-git" ]; then
  : >"$HOME/git-waiting"
  i=0
  while [ -e "$HOME/slow-git" ] && [ $i -lt 3000 ]; do sleep 0.1; i=$((i + 1)); done
fi
exec /usr/bin/git "$@"
GIT
chmod +x "$HOME/.local/bin/git"

# A checkout hook that leaves an indexer running on its own with git's
# standard error, and with ~/slow-hook waits until the test lets it go (five
# minutes at most).
cat >"$project/.git/hooks/post-checkout" <<'HOOK'
#!/bin/sh
(setsid sleep 900 & echo $! >>"$HOME/strangers")
[ -e "$HOME/slow-hook" ] || exit 0
: >"$HOME/hook-started"
i=0
while [ -e "$HOME/slow-hook" ] && [ $i -lt 3000 ]; do sleep 0.1; i=$((i + 1)); done
HOOK
chmod +x "$project/.git/hooks/post-checkout"

# What was left behind on purpose: still running, then ended.
strangers_run() {
  local p
  [[ -s "$HOME/strangers" ]] || return 1
  for p in $(cat "$HOME/strangers"); do [[ "$(cut -d' ' -f3 "/proc/$p/stat" 2>/dev/null)" == S ]] || return 1; done
}
end_strangers() {
  [[ -s "$HOME/strangers" ]] && kill -KILL $(cat "$HOME/strangers") 2>/dev/null
  rm -f "$HOME/strangers"
}
# A program that hung leaves its jobs running: they are ended here too.
end_job_processes() { local p; for p in $(job_processes); do kill -KILL "$p" 2>/dev/null; done; }
trap 'end_strangers; end_job_processes; stop_desktop' EXIT

program_ended() { ! kill -0 "$road_pid" 2>/dev/null; }
# The sleeping process whose pid is in FILE still sleeps (not gone, not a
# zombie, not on its way out).
runs() {  # runs FILE
  [[ -s "$1" ]] && [[ "$(cut -d' ' -f3 "/proc/$(cat "$1")/stat" 2>/dev/null)" == S ]]
}
ended() { [[ -s "$1" ]] && ! runs "$1"; }  # ended FILE
# The wheel opened from the tray menu ("open the wheel", its first item), its
# ring drawn.
wheel_from_tray() {
  local n
  n=$(traced_count "wheel drawn:ring")
  open_tray_menu || return 1
  xdotool key Down Return
  wait_for 30 visible wheel && wait_for 30 eval '(( $(traced_count "wheel drawn:ring") > n ))'
}
# The end of a run of the program: its code, no job process left, and its
# terminal closed (the next run opens its own).
ended_with() {  # ended_with WHAT CODE
  check "$1 ends the program" wait_for 30 program_ended
  program_ended || kill -KILL "$road_pid"  # a program that hangs is not waited for
  local code
  wait "$road_pid"
  code=$?
  check "$1: exit code $2" equals "$code" "$2"
  check "$1: no job process is left" wait_for 60 no_job_process
  end_job_processes
  check "$1: no GTK criticals or warnings" no_gtk_complaints "$TRACE"
  if ((failures > 0)); then echo "--- program output"; grep -v '^pelk-trace' "$TRACE" | tail -20; fi
  [[ -n "${TERMINAL_WINDOW:-}" ]] && kill "$(xdotool getwindowpid "$TERMINAL_WINDOW" 2>/dev/null)" 2>/dev/null
  wait_for 30 eval '! xdotool getwindowname "$TERMINAL_WINDOW" >/dev/null 2>&1'
}

# --- a hook's indexer holds git's output
start_road quit_road_indexer "$pelk" "$project"
check "the wheel over the project" summon_wheel
wheel_key 2
check "the worktree launch starts its job while the indexer holds git's output" wait_for 60 runs "$HOME/tidy.pid"
check "the indexer runs" strangers_run
kill -TERM "$road_pid"
ended_with "SIGTERM" 0
check "what the hook left running is the user's" strangers_run
end_strangers

: >"$HOME/slow-hook"
start_road quit_road_hook "$pelk" "$project"
check "the wheel over the project" summon_wheel
wheel_key 2
check "the checkout hook runs" wait_for 60 exists "$HOME/hook-started"
kill -TERM "$road_pid"
ended_with "SIGTERM during the hook" 0
end_strangers
rm -f "$HOME/slow-hook" "$HOME/hook-started"

# --- quit from the tray while the worker waits on git, then on the UI thread
# The project is the last one used (above), and no project is current yet:
# the wheel from the tray opens on it with no window captured, so the
# launch's screenshot asks the UI thread for the screen.
start_road quit_road_tray "$pelk" "$project"
check "the wheel from the tray opens the last project" wheel_from_tray
: >"$HOME/slow-git"
wheel_key 1
check "the launch waits on git" wait_for 60 exists "$HOME/git-waiting"
check "quit pelk from the tray menu" quit_from_tray
ended_with "quit during the launch" 0
rm -f "$HOME/slow-git" "$HOME/git-waiting"

# --- a stranger holds a job's output
leak_runs() { runs "$HOME/leak.pid" && strangers_run; }
rm -f "$HOME/leak.pid"
start_road quit_road_stranger "$pelk" "$project"
check "the wheel over the project" summon_wheel
wheel_key 3
check "the job runs beside a stranger holding its output" wait_for 60 leak_runs
kill -TERM "$road_pid"
ended_with "SIGTERM" 0
end_strangers

rm -f "$HOME/leak.pid"
start_road quit_road_twice "$pelk" "$project"
check "the wheel over the project" summon_wheel
wheel_key 3
check "the job runs beside a stranger holding its output" wait_for 60 leak_runs
# The stranger no longer holds the quit (the job's capture ends once its
# process has): the hot key held down does, as its release is watched for a
# bounded while, long enough for the second signal to come during the quit.
hotkey_down
check "the held hot key shows the wheel" wait_for 30 visible wheel
kill -TERM "$road_pid"
check "the first SIGTERM ends the job" wait_for 30 ended "$HOME/leak.pid"
kill -TERM "$road_pid"
ended_with "a second SIGTERM" 143
xdotool keyup ctrl+alt+space
end_strangers

finish
