#!/usr/bin/env bash
# One request's whole road in the real program: a git project whose wheel
# slice runs a coding agent in a worktree of its own. The hot key over a
# terminal titled with the project and a flick start the job; the tray panel
# shows it cooking with its last step, then served; the jobs ring offers the
# job's actions; "view diff" opens a "what changed" viewer with the agent's
# change; "merge it" leaves the change staged in the checkout and the
# worktree and branch gone. Each step is checked from outside: files, git,
# the pages' trace and text, notifications and screenshots (kept in
# e2e-artifacts beside the program; a blank or one-colour window fails).
#   main_road.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export PELK_TRAY_ALIGN=center
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
rm -rf "$(dirname "$pelk")/e2e-artifacts/main_road" && mkdir -p "$(dirname "$pelk")/e2e-artifacts/main_road"

project="$HOME/work/shop"
stub_agents stub
git_project "$project" <<'YML'
wheel:
- name: Tidy Up
  icon: hammer
  agent: stub
  run: tidy the readme
  worktree: true
- name: other
  agent: local
  run: "true"
YML
base="$(git -C "$project" rev-parse HEAD)"
worktree_dir() { git -C "$project" worktree list --porcelain | awk '/^worktree /{ p = $2 } END { print p }'; }
two_worktrees() { [[ $(worktree_count "$project") == 2 ]]; }

start_road main_road "$pelk" "$project"

# Hot key, flick up to the first slice ("tidy up"), let go.
pointer_to 640 420
flick 0 -90
check "the flick hides the wheel" wait_for 30 hidden wheel
check "the wheel asked for the project's ring" traced "wheel command:ring"
check "the slice sent run_recipe" traced "wheel command:run_recipe"
check "the job gets a worktree of its own" wait_for 30 two_worktrees
wt="$(worktree_dir)"
check "under ~/.pelk/worktrees/shop" equals "${wt%/*}" "$HOME/.pelk/worktrees/shop"
check "on a pelk/ branch" test -n "$(job_branches "$project")"
check "the agent writes its change there" wait_for 30 exists "$wt/stub.txt"
check "with the expanded prompt" grep -qx 'stub: tidy the readme' "$wt/stub.txt"
check "the checkout is untouched" test ! -e "$project/stub.txt"
check "a cooking notification" wait_for 30 grep -q "cooking" "$notes"

# The tray panel: the job cooking, with its last step.
read -r x y w h <<<"$(tray_icon_box)"
pointer_to $((x + w / 2)) $((y + h / 2)) && xdotool click 1
check "a tray click shows the panel" wait_for 30 visible menu
menu="$(window_with_role menu)"
check "the panel lists the job as cooking" wait_for 30 page_shows menu "tidy up · cooking"
check "with its last step" page_shows menu "→ edit: stub.txt"
check "its head line and the project" page_shows menu "pelk | v0.1.0 · Ctrl+Alt+Space"
check "and the project's name" page_shows menu "shop"
settled_shot "$art/panel-cooking.png" "$menu"
check "the panel on screen is drawn" drawn_picture "$art/panel-cooking.png"
# The head and project lines: the lime logo and light text on the dark panel.
convert "$art/panel-cooking.png" -crop 340x110+0+0 +repage "$art/panel-head.png"
check "its head line shows (the lime logo)" has_colour "$art/panel-head.png" '#d4ff3a' 0.002
check "and light text beside it" has_colour "$art/panel-head.png" '#f6f3ff' 0.002
check "the running job's lilac bar" has_colour "$art/panel-cooking.png" '#b8a8ff' 0.0003
# Without a compositor the window is shaped: its corner shows the desktop,
# not black.
shot_pixel() { convert "$1" -depth 8 -crop "1x1+$2+$3" txt:- 2>/dev/null | awk 'NR == 2 { print $3 }'; }
check "the panel's corner shows the desktop" equals "$(shot_pixel "$art/panel-cooking.png" 0 0)" "#30343C"

# The agent finishes: served, committed on its branch.
open_gate stub
check "the panel shows it served" wait_for 60 page_shows menu "tidy up · served"
check "a served notification" wait_for 30 grep -q "served" "$notes"
branch="$(job_branches "$project" | head -1)"
check "the agent's change is committed on its branch" \
  wait_for 30 output_is "pelk: Tidy Up" git -C "$project" log -1 --format=%s "$branch"
shoot_window "$menu" "$art/panel-served.png"
check "the served panel is drawn" drawn_picture "$art/panel-served.png"
pointer_to $((x + w / 2)) $((y + h / 2)) && xdotool click 1
check "a second tray click hides the panel" wait_for 30 hidden menu

# The jobs ring (left of the project ring) offers the job; its number opens
# the job's actions.
pointer_to 640 420
check "a tap of the hot key, then Left: the jobs ring" jobs_ring
check "it lists the job" wait_for 30 page_shows wheel "tidy up"
wheel_key 1
check "its number opens the job's actions" wait_for 30 page_shows wheel "view diff"
for action in "merge it" "yeet it" "open log" "run again" "outputs"; do
  check "the actions offer \"$action\"" page_shows wheel "$action"
done
wheel="$(window_with_role wheel)"
settled_shot "$art/job-actions.png" "$wheel"
check "the action ring is drawn" drawn_picture "$art/job-actions.png"

# "view diff": a viewer window with the agent's change.
viewers() { xdotool search --name '^pelk · what changed$' 2>/dev/null; }
wheel_key 1
check "view diff opens a what-changed viewer" wait_for 30 eval '[[ -n "$(viewers)" ]]'
check "and dismisses the wheel" wait_for 30 hidden wheel
# The window shows before its page has loaded (a viewer's page starts a web
# process of its own).
check "its page loads" wait_for 60 eval "grep -q '^pelk-trace viewer-[0-9a-f]\{32\} loaded' \"\$TRACE\""
label="$(grep -o -m1 '^pelk-trace viewer-[0-9a-f]\{32\} loaded' "$TRACE" | cut -d' ' -f2)"
check "the viewer asks for its text" wait_for 30 traced "$label drawn:viewer_text"
check "and shows the new file" page_shows "$label" "+stub: tidy the readme"
check "with its name" page_shows "$label" "stub.txt"
viewer="$(viewers | head -1)"
settled_shot "$art/viewer-diff.png" "$viewer"
# A short diff leaves most of the viewer its ground colour.
check "the viewer is drawn" drawn_picture "$art/viewer-diff.png" 12 0.995
check "its added line in lime" has_colour "$art/viewer-diff.png" '#d4ff3a' 0.00005
xdotool windowactivate --sync "$viewer" key alt+F4 2>/dev/null
check "closing the viewer" wait_for 30 eval '[[ -z "$(viewers)" ]]'

# "merge it": staged in the checkout, worktree and branch gone.
jobs_ring
wheel_key 1
wait_for 30 page_shows wheel "merge it"
wheel_key 2
check "merge dismisses the wheel" wait_for 30 hidden wheel
check "the change is staged in the checkout" wait_for 30 eval '[[ "$(staged_files "$project")" == stub.txt ]]'
check "with the agent's text" grep -qx 'stub: tidy the readme' "$project/stub.txt"
check "and not committed" equals "$(git -C "$project" rev-parse HEAD)" "$base"
check "the worktree is gone" wait_for 30 output_is 1 worktree_count "$project"
check "its folder too" test ! -e "$wt"
check "and its branch" wait_for 30 output_is "" job_branches "$project"
check "a merged notification" wait_for 30 grep -q "merged ✦" "$notes"
jobs_ring
check "the merged job has left the jobs ring" wait_for 30 eval '! page_shows wheel "tidy up"'
xdotool key Escape

end_road
