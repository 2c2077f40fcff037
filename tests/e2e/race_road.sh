#!/usr/bin/env bash
# A race and a follow-up step in the real program. The race card of the
# agents ring starts two stand-in agents, each in a worktree and branch of its
# own; once both are served, one is thrown away ("yeet it") and the other
# picked ("pick this one"), which stages its change alone in the checkout and
# leaves no worktree or branch of the race. Then a slice whose follow-up step
# asks first: the step waits in the jobs ring and runs once it is picked
# there. Checked from outside: files, git, the pages' trace and text,
# notifications and screenshots (kept in e2e-artifacts beside the program).
#   race_road.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
rm -rf "$(dirname "$pelk")/e2e-artifacts/race_road" && mkdir -p "$(dirname "$pelk")/e2e-artifacts/race_road"

project="$HOME/work/shop"
stub_agents racer-a racer-b
git_project "$project" <<'YML'
wheel:
- name: Draft Notes
  icon: doc.text
  agent: local
  run: echo drafted > "$HOME/drafted.txt"
  then:
  - name: Publish Notes
    agent: local
    run: echo published > "$HOME/published.txt"
    confirm: publish them?
race:
- racer-a
- racer-b
YML
base="$(git -C "$project" rev-parse HEAD)"

start_road race_road "$pelk" "$project"

# The race card: agents ring (right of the project ring), slice 5.
pointer_to 640 420
check "a tap shows the wheel" summon_wheel
wheel_key Right
check "the agents ring offers the race" wait_for 30 page_shows wheel "race"
check "the race slice opens its card" wheel_changes_for 5 "$art/race-card.png"
check "the race card is drawn" drawn_picture "$art/race-card.png"
xdotool type --delay 20 "make it faster"
xdotool key Return
check "Enter sends the race" wait_for 30 traced "wheel command:race"
check "and hides the wheel" wait_for 30 hidden wheel
check "each racer gets a worktree" wait_for 30 worktrees_are 3
check "racer-a writes in its own" wait_for 30 eval '[[ -n "$(branch_of racer-a)" ]]'
check "racer-b writes in its own" wait_for 30 eval '[[ -n "$(branch_of racer-b)" ]]'
a_branch="$(branch_of racer-a)"; b_branch="$(branch_of racer-b)"
a_wt="$(worktree_of "$a_branch")"; b_wt="$(worktree_of "$b_branch")"
check "two different branches" test "$a_branch" != "$b_branch"
# (the program keeps its job logs under .pelk/ in the project)
check "the checkout is untouched" test -z "$(git -C "$project" status --porcelain -- . ':!.pelk')"
open_gate racer-a
open_gate racer-b
check "the race is over" wait_for 60 grep -q "the race is over" "$notes"
check "racer-a's change is committed" wait_for 30 eval '[[ "$(git -C "$project" log -1 --format=%s "$a_branch")" == "pelk: "* ]]'

# Throw racer-b away (the newest job: the jobs ring's first slice).
check "the jobs ring comes up" jobs_ring
check "the jobs ring lists both racers" wait_for 30 eval 'page_shows wheel "racer-b" && page_shows wheel "racer-a"'
wheel_key 1
check "a served racer offers \"pick this one\"" wait_for 30 page_shows wheel "pick this one"
settled_shot "$art/racer-actions.png" "$(window_with_role wheel)"
check "the racer's action ring is drawn" drawn_picture "$art/racer-actions.png"
wheel_key 3
check "yeet hides the wheel" wait_for 30 hidden wheel
check "racer-b's worktree is gone" wait_for 30 worktrees_are 2
check "its folder too" test ! -e "$b_wt"
check "and its branch" eval '! git -C "$project" rev-parse -q --verify "$b_branch" >/dev/null'
check "racer-a's is still there" test -e "$a_wt/racer-a.txt"
check "the checkout is still untouched" test -z "$(git -C "$project" status --porcelain -- . ':!.pelk')"
check "a yeeted notification" wait_for 30 grep -q "yeeted" "$notes"

# Pick racer-a: now the only racer left in the ring.
jobs_ring
check "the thrown-away racer has left the jobs ring" wait_for 30 eval '! page_shows wheel "racer-b"'
wheel_key 1
wait_for 30 page_shows wheel "pick this one"
wheel_key 2
check "picking hides the wheel" wait_for 30 hidden wheel
check "racer-a's change is staged in the checkout" wait_for 30 eval '[[ "$(staged_files "$project")" == racer-a.txt ]]'
check "and racer-b's is not there" test ! -e "$project/racer-b.txt"
check "nothing committed" equals "$(git -C "$project" rev-parse HEAD)" "$base"
check "no worktree of the race is left" wait_for 30 output_is 1 worktree_count "$project"
check "nor a branch" wait_for 30 output_is "" job_branches "$project"
check "a merged notification" wait_for 30 grep -q "merged ✦" "$notes"

# A follow-up step that asks first: it waits in the jobs ring.
summon_wheel
wheel_key 1
check "the slice runs" wait_for 30 exists "$HOME/drafted.txt"
check "its step asks for a yes" wait_for 30 grep -q "next up needs a yes" "$notes"
check "and does not run yet" test ! -e "$HOME/published.txt"
check "the jobs ring comes up" jobs_ring
check "the waiting step leads the jobs ring" wait_for 30 page_shows wheel "publish notes?"
check "before the job it follows" page_shows wheel "draft notes"
shoot_window "$(window_with_role wheel)" "$art/step-waiting.png"
check "the jobs ring is drawn" drawn_picture "$art/step-waiting.png"
wheel_key 1
check "picking it runs the step" wait_for 30 exists "$HOME/published.txt"
check "and hides the wheel" wait_for 30 hidden wheel
jobs_ring
check "its job is listed" wait_for 30 page_shows wheel "publish notes"
check "the step has left the ring" wait_for 30 eval '! page_shows wheel "publish notes?"'
xdotool key Escape

end_road
