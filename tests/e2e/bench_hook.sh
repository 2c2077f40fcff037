#!/usr/bin/env bash
# Times the hot key and the tray click in the real program while git waits on
# a repository hook, beside the same with no hook running: from the press to
# the wheel drawn with its ring, from the click to the panel drawn (the page
# trace's marks). The hooks, the post-checkout of a worktree launch and the
# pre-commit of a merge, wait until the benchmark lets them go (hook_road.sh
# checks the windows come meanwhile). Reports; never fails on time.
#   bench_hook.sh PATH-TO-PELK [PRESSES]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export PELK_TRAY_ALIGN=center
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
presses="${2:-10}"

project="$HOME/work/slowpoke"
stub_agents stub
git_project "$project" <<'YML'
wheel:
- name: Tidy Up
  icon: hammer
  agent: stub
  run: tidy the readme
  worktree: true
YML
slow_git_hooks "$project"
start_road bench_hook "$pelk" "$project"
check "the wheel and the panel have been shown once" show_both_once

# The milliseconds from START (µs) to the page's mark MARK that comes after
# the first COUNT of them; "miss" when it does not come within 30 s.
mark_ms() {  # mark_ms MARK COUNT START
  local mark=$1 count=$2
  wait_for 30 eval '(( $(traced_count "$mark") > count ))' >/dev/null || { echo miss; return; }
  grep "^pelk-trace $mark " "$TRACE" | sed -n "$((count + 1))p" | awk -v s="$3" '{ printf "%.1f\n", ($4 - s) / 1000 }'
}
# PRESSES presses of the hot key and clicks on the tray icon, each window
# hidden again before the next; the times go to $work/TAG.wheel and
# $work/TAG.panel.
time_both() {  # time_both TAG
  local n t0 x y w h _
  for _ in $(seq "$presses"); do
    xdotool windowactivate --sync "$TERMINAL_WINDOW" 2>/dev/null
    n=$(traced_count "wheel drawn:ring") t0=$(now_us)
    hotkey_tap
    mark_ms "wheel drawn:ring" "$n" "$t0" >>"$work/$1.wheel"
    dismiss_wheel
    read -r x y w h <<<"$(tray_icon_box)"
    pointer_to $((x + w / 2)) $((y + h / 2))
    n=$(traced_count "menu drawn:menu_state") t0=$(now_us)
    xdotool click 1
    mark_ms "menu drawn:menu_state" "$n" "$t0" >>"$work/$1.panel"
    xdotool click 1
    wait_for 30 hidden menu
    pointer_to 640 420
  done
}
# The presses of TAG came while the hook still ran.
hook_held() {  # hook_held TAG
  [[ -e "$HOME/hook-started" && ! -e "$HOME/hook-ended" ]] ||
    echo "     the hook was not running all through the presses of $1: its figures are not the hook's"
}

# A flick to the worktree slice: git worktree add runs the slow hook.
slow_hooks
pointer_to 640 420
flick 0 -90
check "the launch's checkout hook is running" wait_for 30 exists "$HOME/hook-started"
time_both checkout
hook_held checkout
quick_hooks
job_worktree() { worktree_of "$(job_branches "$project" | head -1)"; }
check "the agent starts once the hook is done" wait_for 60 eval 'exists "$(job_worktree)/stub.txt"'
open_gate stub
check "the job is served" wait_for 60 jobs_served 1

# The merge of the job's worktree, with something left in it to commit: the
# commit runs the slow hook.
echo late >"$(job_worktree)/late.txt"
slow_hooks
pointer_to 640 420
check "the job's actions" job_actions 1 "tidy up"
check "offer merge" wait_for 30 page_shows wheel "merge it"
wheel_key 2
check "the merge's commit hook is running" wait_for 30 exists "$HOME/hook-started"
dismiss_wheel
time_both commit
hook_held commit
quick_hooks
check "the merge is done" wait_for 60 grep -q "merged ✦" "$notes"
# The same with no hook running (the job, merged, listed in the panel as
# it was meanwhile).
time_both idle

kill "$road_pid" 2>/dev/null
wait "$road_pid" 2>/dev/null
# The summary of TAG's times of WHAT, with its median against the one with
# no hook running.
figures() {  # figures TAG WHAT
  local m i
  m=$(summarise <"$work/$1.$2" | sed -n 's/.*median \([0-9.]*\) ms.*/\1/p')
  i=$(summarise <"$work/idle.$2" | sed -n 's/.*median \([0-9.]*\) ms.*/\1/p')
  echo "$(summarise <"$work/$1.$2")$(awk -v a="$m" -v b="$i" 'BEGIN { if (a > 0 && b > 0) printf "; %.2fx the idle median", a / b }')"
}
for what in wheel panel; do
  if [[ $what == wheel ]]; then echo "hot key to the wheel drawn with its ring:"; else echo "tray click to the panel drawn:"; fi
  echo "  no hook running: $(summarise <"$work/idle.$what")"
  echo "  during a worktree's checkout hook: $(figures checkout "$what")"
  echo "  during a merge's commit hook: $(figures commit "$what")"
done
