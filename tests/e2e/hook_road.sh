#!/usr/bin/env bash
# A repository whose hooks take their time cannot freeze the program. The
# project's post-checkout and pre-commit hooks wait while the file ~/slow
# exists (the test removes it once it has looked), so a window held by a hook
# could come only after that. During a worktree launch (git worktree add runs
# the post-checkout hook) and during a merge (the worktree's leftovers are
# committed: the pre-commit hook), the hot key shows the wheel drawn with its
# ring and a tray click shows the panel drawn while the hook still runs;
# "stop" ends a running job at once while the merge waits on its hook; the
# merge's notification and its staged change come only after its hook has
# ended, and its answer leaves alone the wheel summoned while it waited. How
# soon the windows come meanwhile is a figure of bench_hook.sh.
#   hook_road.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export PELK_TRAY_ALIGN=center
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
rm -rf "$(dirname "$pelk")/e2e-artifacts/hook_road" && mkdir -p "$(dirname "$pelk")/e2e-artifacts/hook_road"

project="$HOME/work/slowpoke"
stub_agents stub
git_project "$project" <<'YML'
wheel:
- name: Tidy Up
  icon: hammer
  agent: stub
  run: tidy the readme
  worktree: true
- name: Runaway
  icon: bolt
  agent: local
  run: "echo $$ >\"$HOME/runaway.pid\"; exec sleep 1000"
YML
slow_git_hooks "$project"
worktree_dir() { git -C "$project" worktree list --porcelain | awk '/^worktree /{ p = $2 } END { print p }'; }
runaway_runs() { [[ -s "$HOME/runaway.pid" ]] && [[ "$(cut -d' ' -f3 "/proc/$(cat "$HOME/runaway.pid")/stat" 2>/dev/null)" == S ]]; }
runaway_gone() { ! runaway_runs; }

# The page's mark MARK comes once more than COUNT times, while the hook
# still runs.
drawn_during_hook() {  # drawn_during_hook MARK COUNT
  local mark=$1 count=$2
  wait_for 30 eval '(( $(traced_count "$mark") > count ))' && test ! -e "$HOME/hook-ended"
}
# While git waits on a hook: the wheel and the panel come drawn.
responsive() {  # responsive WHEN NAME [TEXT-THE-WHEEL-SHOWS]
  local n x y w h
  xdotool windowactivate --sync "$TERMINAL_WINDOW" 2>/dev/null
  n=$(traced_count "wheel drawn:ring")
  hotkey_tap
  check "$1: the hot key shows the wheel drawn with its ring while the hook runs" \
    drawn_during_hook "wheel drawn:ring" "$n"
  settled_shot "$art/wheel-$2.png" "$(window_with_role wheel)"
  check "$1: the wheel on screen is drawn" drawn_picture "$art/wheel-$2.png"
  if [[ -n "${3:-}" ]]; then check "$1: the wheel says $3" wait_for 30 page_shows wheel "$3"; fi
  check "$1: Escape dismisses it" dismiss_wheel
  read -r x y w h <<<"$(tray_icon_box)"
  n=$(traced_count "menu drawn:menu_state")
  pointer_to $((x + w / 2)) $((y + h / 2)) && xdotool click 1
  check "$1: a tray click shows the panel drawn while the hook runs" drawn_during_hook "menu drawn:menu_state" "$n"
  check "$1: the panel is on screen" visible menu
  xdotool click 1
  check "$1: a second click hides it" wait_for 30 hidden menu
  pointer_to 640 420
}

slow_hooks
start_road hook_road "$pelk" "$project"

check "the wheel and the panel have been shown once" show_both_once

# A flick to the worktree slice: git worktree add runs the slow hook.
pointer_to 640 420
flick 0 -90
check "the flick hides the wheel" wait_for 30 hidden wheel
check "the launch's checkout hook is running" wait_for 30 exists "$HOME/hook-started"
responsive "during the worktree's checkout hook" launch
check "while the hook still runs" test ! -e "$HOME/hook-ended"
quick_hooks
check "the agent starts once the hook is done" wait_for 45 eval 'exists "$(worktree_dir)/stub.txt"'
wt="$(worktree_dir)"
open_gate stub
branch_commit() { git -C "$project" log -1 --format=%s "$(job_branches "$project" | head -1)" 2>/dev/null; }
check "the job is served and committed on its branch" wait_for 60 eval '[[ "$(branch_commit)" == "pelk: Tidy Up" ]]'
check "a served notification" wait_for 30 grep -q "served" "$notes"

# A job that runs until it is stopped: the first of the jobs ring from now on.
check "the wheel over the project" summon_wheel
wheel_key 2
check "a runaway job runs" wait_for 60 runaway_runs

# Work left in the worktree after the job: the merge commits it first, and
# the commit runs the slow pre-commit hook.
echo "late" >"$wt/late.txt"
slow_hooks
pointer_to 640 420
check "a tap of the hot key, then Left: the jobs ring" jobs_ring
wheel_key 2
check "the job's actions offer merge" wait_for 30 page_shows wheel "merge it"
wheel_key 2
check "the merge's commit hook is running" wait_for 30 exists "$HOME/hook-started"
check "no merged notification yet" eval '! grep -q "merged ✦" "$notes"'
check "nothing staged yet" equals "$(staged_files "$project")" ""
dismiss_wheel
responsive "during the merge's commit hook" merge "working…"
# Stop answers at once: it signals, whatever the worker is doing.
check "the jobs ring during the merge's hook" jobs_ring
wheel_key 1
check "the runaway's actions offer stop" wait_for 30 page_shows wheel "stop"
wheel_key 3
check "stop ends the runaway at once" wait_for 10 runaway_gone
check "the wheel is dismissed" wait_for 30 hidden wheel
check "while the hook still runs" test ! -e "$HOME/hook-ended"
pointer_to 640 420
check "the wheel is summoned again while the merge waits" summon_wheel
quick_hooks
check "the merged notification comes" wait_for 45 grep -q "merged ✦" "$notes"
check "the merge's answer leaves the newer wheel up" holds_for 2 visible wheel
dismiss_wheel
check "after the hook ended" exists "$HOME/hook-ended"
check "the change is staged in the checkout" eval '[[ "$(staged_files "$project" | sort | tr "\n" " ")" == "late.txt stub.txt " ]]'
check "the worktree is gone" wait_for 30 output_is 1 worktree_count "$project"

end_road
