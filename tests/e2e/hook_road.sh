#!/usr/bin/env bash
# A repository whose hooks take their time cannot freeze the program. The
# project's post-checkout and pre-commit hooks wait while the file ~/slow
# exists (the test removes it once it has looked). During a worktree launch (git worktree add runs the
# post-checkout hook) and during a merge (the worktree's leftovers are
# committed: the pre-commit hook), the hot key shows the wheel drawn with its
# ring and a tray click shows the panel drawn, each within 1 s; "stop" ends a
# running job at once while the merge waits on its hook; the merge's
# notification and its staged change come only after its hook has ended, and
# its answer leaves alone the wheel summoned while it waited.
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
for hook in post-checkout pre-commit; do
  cat >"$project/.git/hooks/$hook" <<'HOOK'
#!/bin/sh
[ -e "$HOME/slow" ] || exit 0
: >"$HOME/hook-started"
# Slow until the test lets it go (five minutes at most).
i=0
while [ -e "$HOME/slow" ] && [ $i -lt 3000 ]; do sleep 0.1; i=$((i + 1)); done
: >"$HOME/hook-ended"
HOOK
  chmod +x "$project/.git/hooks/$hook"
done
slow_hooks() { rm -f "$HOME/hook-started" "$HOME/hook-ended"; : >"$HOME/slow"; }
quick_hooks() { rm -f "$HOME/slow"; }
worktree_dir() { git -C "$project" worktree list --porcelain | awk '/^worktree /{ p = $2 } END { print p }'; }
runaway_runs() { [[ -s "$HOME/runaway.pid" ]] && [[ "$(cut -d' ' -f3 "/proc/$(cat "$HOME/runaway.pid")/stat" 2>/dev/null)" == S ]]; }
runaway_gone() { ! runaway_runs; }

# The time in milliseconds from START (µs) to the first trace line MARK after
# the first BEFORE of them, once it is there within LIMIT ms; fails otherwise.
mark_after_ms() {  # mark_after_ms MARK BEFORE START LIMIT
  local end=$(($(now_us) + $4 * 1000)) t
  while (($(now_us) < end)); do
    t=$(grep "^pelk-trace $1 " "$TRACE" | sed -n "$(($2 + 1))p" | awk '{ print $4 }')
    [[ -n "$t" ]] && { echo $(((t - $3) / 1000)); return 0; }
    sleep 0.02
  done
  return 1
}
within_a_second() {  # within_a_second WHAT MS
  [[ -n "$2" ]] && (($2 <= 1000)) || { echo "     $1: ${2:-no answer} ms"; return 1; }
}

# While git waits on a hook: the wheel and the panel answer at once.
responsive() {  # responsive WHEN NAME [TEXT-THE-WHEEL-SHOWS]
  local n t0 ms x y w h
  xdotool windowactivate --sync "$TERMINAL_WINDOW" 2>/dev/null
  n=$(traced_count "wheel drawn:ring")
  t0=$(now_us)
  hotkey_tap
  ms=$(mark_after_ms "wheel drawn:ring" "$n" "$t0" 5000)
  check "$1: the hot key shows the wheel drawn with its ring within 1 s (${ms:-?} ms)" within_a_second wheel "$ms"
  settled_shot "$art/wheel-$2.png" "$(window_with_role wheel)"
  check "$1: the wheel on screen is drawn" drawn_picture "$art/wheel-$2.png"
  if [[ -n "${3:-}" ]]; then check "$1: the wheel says $3" wait_for 30 page_shows wheel "$3"; fi
  check "$1: Escape dismisses it" dismiss_wheel
  read -r x y w h <<<"$(tray_icon_box)"
  n=$(traced_count "menu drawn:menu_state")
  t0=$(now_us)
  pointer_to $((x + w / 2)) $((y + h / 2)) && xdotool click 1
  ms=$(mark_after_ms "menu drawn:menu_state" "$n" "$t0" 5000)
  check "$1: a tray click shows the panel drawn within 1 s (${ms:-?} ms)" within_a_second panel "$ms"
  check "$1: the panel is on screen" visible menu
  xdotool click 1
  check "$1: a second click hides it" wait_for 30 hidden menu
  pointer_to 640 420
}

slow_hooks
start_road hook_road "$pelk" "$project"

# Each see-through window's first showing sets up the page's compositing
# (software GL here), which takes up to a second of its own: both windows are
# shown once before any hook runs, so what follows measures the hooks alone.
warm_up() {
  local n x y w h
  xdotool windowactivate --sync "$TERMINAL_WINDOW" 2>/dev/null
  n=$(traced_count "wheel drawn:ring")
  hotkey_tap
  wait_for 30 eval '(( $(traced_count "wheel drawn:ring") > n ))' || return 1
  dismiss_wheel || return 1
  read -r x y w h <<<"$(tray_icon_box)"
  n=$(traced_count "menu drawn:menu_state")
  pointer_to $((x + w / 2)) $((y + h / 2)) && xdotool click 1
  wait_for 30 eval '(( $(traced_count "menu drawn:menu_state") > n ))' || return 1
  xdotool click 1
  wait_for 30 hidden menu
}
check "the wheel and the panel have been shown once" warm_up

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
