#!/usr/bin/env bash
# Merging never loses work, in the real program through the jobs ring:
# - a worktree job whose follow-up step still runs in the same worktree is
#   offered "merge it" and "yeet it", but the merge is refused, saying why,
#   and the worktree and the step's files stay; once the step is over, the
#   merge stages the work of both;
# - a job continued in a terminal, where the user wrote in its worktree, is
#   neither thrown away nor merged while that work is uncommitted; once it is
#   committed there, yeet goes ahead;
# - merging one racer while the other still runs ends the other's process,
#   removes its worktree and branch, and takes it off the jobs ring;
# - an agent's files under .pelk/out reach the checkout's .pelk/out with the
#   merge, nothing of .pelk/ is staged, and git never shows .pelk/; a FIFO
#   among them stops the merge, named, with the worktree kept; a review of
#   the same name as the checkout's keeps both, the newer under the name.
# Checked from outside: files, git, processes, the pages' trace and text,
# notifications and screenshots (kept in e2e-artifacts beside the program).
#   worktree_safety_road.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
rm -rf "$(dirname "$pelk")/e2e-artifacts/worktree_safety_road" &&
  mkdir -p "$(dirname "$pelk")/e2e-artifacts/worktree_safety_road"

project="$HOME/work/shop"
stub_agents builder checker racer-a racer-b shooter resumer
# The shooter leaves a picture, a review and a FIFO in the program's output
# folder of its worktree before it does what every stand-in agent does.
cat >"$HOME/.local/bin/shooter-stub" <<'STUB'
#!/usr/bin/env bash
mkdir -p .pelk/out/shots && printf 'PNG of the screen\n' >.pelk/out/shots/screen.png
printf "the shooter's review\n" >.pelk/out/review.md
mkfifo .pelk/out/pipe
exec agent-stub "$@"
STUB
chmod +x "$HOME/.local/bin/shooter-stub"
sed -i 's/command: agent-stub shooter /command: shooter-stub shooter /' "$HOME/.pelk/agents.yml"
# The resumer's command line starts with "claude", so its jobs offer
# "continue in terminal"; the terminal's "claude" is the user, who writes a
# file where it runs.
printf '#!/usr/bin/env bash\nexec agent-stub "$@"\n' >"$HOME/.local/bin/claude-stub"
printf '#!/usr/bin/env bash\nprintf "typed in the terminal\\n" >typed.txt\n' >"$HOME/.local/bin/claude"
chmod +x "$HOME/.local/bin/claude-stub" "$HOME/.local/bin/claude"
sed -i 's/command: agent-stub resumer /command: claude-stub resumer /' "$HOME/.pelk/agents.yml"
git_project "$project" <<'YML'
wheel:
- name: Build Site
  icon: hammer
  agent: builder
  run: build it
  worktree: true
  then:
  - name: Check Site
    agent: checker
    run: check it
- name: Shoot Screen
  icon: camera
  agent: shooter
  run: shoot it
  worktree: true
- name: Try Site
  icon: terminal
  agent: resumer
  run: try it
  worktree: true
race:
- racer-a
- racer-b
YML
base="$(git -C "$project" rev-parse HEAD)"
newest_worktree() { git -C "$project" worktree list --porcelain | awk '/^worktree /{ p = $2 } END { print p }'; }
# A stand-in agent's process (it waits on its gate file; a zombie has no
# command line left, so it does not count).
stub_running() { pgrep -f "wait-for $HOME/gates/$1( |$)" >/dev/null; }
# How many notifications had this summary so far.
times_notified() { grep -cF "string \"$1\"" "$notes"; }

start_road worktree_safety_road "$pelk" "$project"
pointer_to 640 420

# --- 1. A follow-up step still running in the worktree ---
summon_wheel
wheel_key 1
check "the job gets a worktree" wait_for 30 worktrees_are 2
wt="$(newest_worktree)"
branch="$(job_branches "$project")"
check "its agent writes there" wait_for 30 exists "$wt/builder.txt"
open_gate builder
check "its follow-up step starts in the same worktree" wait_for 60 exists "$wt/checker.txt"
check "and is still running" stub_running checker
check "the job's change is committed" \
  wait_for 30 output_is "pelk: Build Site" git -C "$project" log -1 --format=%s "$branch"
check "the jobs ring comes up" jobs_ring
check "it lists the step" wait_for 30 page_shows wheel "check site"
check "and the job it follows" page_shows wheel "build site"
wheel_key 2
check "the finished job's actions come up" wait_for 30 page_shows wheel "view diff"
check "with \"merge it\"" page_shows wheel "merge it"
check "and \"yeet it\"" page_shows wheel "yeet it"
settled_shot "$art/busy-actions.png" "$(window_with_role wheel)" 3
check "the action ring is drawn" drawn_picture "$art/busy-actions.png"
wheel_key 2
check "merge hides the wheel" wait_for 30 hidden wheel
check "the merge is refused" wait_for 30 output_is 1 times_notified "couldn't merge"
check "saying the step still runs" grep -qF "a follow-up step is still running in its worktree" "$notes"
check "the worktree stays" test -d "$wt"
check "with the step's file" test -e "$wt/checker.txt"
check "nothing is staged yet" equals "$(staged_files "$project")" ""

open_gate checker
check "the step ends" wait_for 60 eval '! stub_running checker'
check "and is served" wait_for 30 grep -q "check site is served" "$notes"
check "its change is committed on the same branch" \
  wait_for 30 output_is "pelk: Check Site" git -C "$project" log -1 --format=%s "$branch"
jobs_ring
wheel_key 2
check "now the job offers \"merge it\"" wait_for 30 page_shows wheel "merge it"
check "and \"yeet it\"" page_shows wheel "yeet it"
wheel_key 2
check "merge hides the wheel" wait_for 30 hidden wheel
check "the work of both is staged" \
  wait_for 30 eval '[[ "$(staged_files "$project")" == $'"'"'builder.txt\nchecker.txt'"'"' ]]'
check "the worktree is gone" wait_for 30 worktrees_are 1
check "its folder too" test ! -e "$wt"
check "and its branch" wait_for 30 output_is "" job_branches "$project"
jobs_ring
check "neither job is left in the jobs ring" wait_for 30 eval '! page_shows wheel "build site" && ! page_shows wheel "check site"'
check "Escape leaves the wheel" dismiss_wheel
git -C "$project" reset -q --hard "$base"
git -C "$project" clean -qfd -e .pelk

# --- 2. Merging one racer while the other still runs ---
summon_wheel
wheel_key Right
check "the agents ring offers the race" wait_for 30 page_shows wheel "race"
check "the race slice opens its card" wheel_changes_for 5 "$work/race-card.png"
xdotool type --delay 20 "make it faster"
xdotool key Return
check "Enter sends the race" wait_for 30 traced "wheel command:race"
check "each racer gets a worktree" wait_for 30 worktrees_are 3
check "racer-a writes in its own" wait_for 30 eval '[[ -n "$(branch_of racer-a)" ]]'
check "racer-b writes in its own" wait_for 30 eval '[[ -n "$(branch_of racer-b)" ]]'
a_branch="$(branch_of racer-a)"; b_branch="$(branch_of racer-b)"
a_wt="$(worktree_of "$a_branch")"; b_wt="$(worktree_of "$b_branch")"
check "racer-b runs" stub_running racer-b
open_gate racer-a
check "racer-a is served" wait_for 60 eval \
  '[[ "$(git -C "$project" log -1 --format=%s "$a_branch" 2>/dev/null)" == "pelk: "* ]]'
check "racer-b still runs" stub_running racer-b
check "the jobs ring comes up" jobs_ring
check "it lists both racers" wait_for 30 eval 'page_shows wheel "racer-b" && page_shows wheel "racer-a"'
# racer-b is the newer job: racer-a is the second slice.
wheel_key 2
check "the served racer offers \"merge it\"" wait_for 30 page_shows wheel "merge it"
settled_shot "$art/racer-actions.png" "$(window_with_role wheel)" 3
check "the racer's action ring is drawn" drawn_picture "$art/racer-actions.png"
wheel_key 2
check "merge hides the wheel" wait_for 30 hidden wheel
check "racer-a's change is staged" wait_for 30 eval '[[ "$(staged_files "$project")" == racer-a.txt ]]'
check "racer-b's process is ended" wait_for 30 eval '! stub_running racer-b'
check "no worktree of the race is left" wait_for 30 worktrees_are 1
check "racer-b's folder is gone" test ! -e "$b_wt"
check "and racer-a's" test ! -e "$a_wt"
check "nor a branch of the race" wait_for 30 output_is "" job_branches "$project"
check "racer-b's file did not reach the checkout" test ! -e "$project/racer-b.txt"
jobs_ring
check "racer-b is no longer listed" wait_for 30 eval '! page_shows wheel "racer-b"'
check "nor racer-a" wait_for 30 eval '! page_shows wheel "racer-a"'
check "Escape leaves the wheel" dismiss_wheel
read -r x y w h <<<"$(tray_icon_box)"
pointer_to $((x + w / 2)) $((y + h / 2)) && xdotool click 1
check "a tray click shows the panel" wait_for 30 visible menu
check "the panel draws" wait_for 30 eval '[[ -n "$(page_text menu)" ]]'
check "nothing is cooking there" wait_for 30 eval '! page_shows menu "cooking"'
pointer_to $((x + w / 2)) $((y + h / 2)) && xdotool click 1
check "a second click hides it" wait_for 30 hidden menu
pointer_to 640 420
git -C "$project" reset -q --hard "$base"
git -C "$project" clean -qfd -e .pelk

# --- 3. A job continued in a terminal ---
terminal_up() { xdotool search --name '^Pelk · shop$' >/dev/null 2>&1; }
summon_wheel
wheel_key 3
check "the job gets a worktree" wait_for 30 worktrees_are 2
r_wt="$(newest_worktree)"
r_branch="$(job_branches "$project")"
open_gate resumer
check "and is served" \
  wait_for 60 output_is "pelk: Try Site" git -C "$project" log -1 --format=%s "$r_branch"
jobs_ring
check "the jobs ring lists it" wait_for 30 page_shows wheel "try site"
wheel_key 1
check "it offers \"continue in terminal\"" wait_for 30 page_shows wheel "continue in terminal"
wheel_key 6
check "a terminal opens on it" wait_for 60 terminal_up
check "where the user writes in its worktree" wait_for 60 exists "$r_wt/typed.txt"
jobs_ring
wheel_key 1
check "it offers \"yeet it\"" wait_for 30 page_shows wheel "yeet it"
wheel_key 3
check "yeet hides the wheel" wait_for 30 hidden wheel
check "the yeet is refused" wait_for 30 notified "$notes" "couldn't yeet"
jobs_ring
wheel_key 1
check "it offers \"merge it\"" wait_for 30 page_shows wheel "merge it"
wheel_key 2
check "merge hides the wheel" wait_for 30 hidden wheel
check "the merge is refused" wait_for 30 output_is 2 times_notified "couldn't merge"
check "the worktree stays" test -d "$r_wt"
check "with what the user wrote" grep -qx "typed in the terminal" "$r_wt/typed.txt"
check "and its branch" output_is "$r_branch" job_branches "$project"
check "nothing is staged" equals "$(staged_files "$project")" ""
xdotool search --name '^Pelk · shop$' windowkill 2>/dev/null
check "the terminal is closed" wait_for 30 eval '! terminal_up'
# The user commits the work there: now it may go.
git -C "$r_wt" add -A && git -C "$r_wt" -c commit.gpgsign=false commit -qm "typed"
jobs_ring
wheel_key 1
check "it offers \"yeet it\" again" wait_for 30 page_shows wheel "yeet it"
wheel_key 3
check "yeet hides the wheel" wait_for 30 hidden wheel
check "and is told" wait_for 30 notified "$notes" "yeeted"
check "the worktree is gone" wait_for 30 worktrees_are 1
check "its folder too" test ! -e "$r_wt"
check "and its branch" wait_for 30 output_is "" job_branches "$project"

# --- 5. An agent's files under .pelk/out ---
mkdir -p "$project/.pelk/out"
printf 'an earlier review\n' >"$project/.pelk/out/review.md"
touch -d '1 hour ago' "$project/.pelk/out/review.md"
open_gate shooter
summon_wheel
wheel_key 2
check "the shooter gets a worktree" wait_for 30 worktrees_are 2
s_wt="$(newest_worktree)"
s_branch="$(job_branches "$project")"
check "it leaves a picture in its .pelk/out" wait_for 30 exists "$s_wt/.pelk/out/shots/screen.png"
check "and is served" \
  wait_for 60 output_is "pelk: Shoot Screen" git -C "$project" log -1 --format=%s "$s_branch"
check "its commit leaves .pelk/ out" \
  wait_for 30 output_is "shooter.txt" git -C "$project" show --name-only --format= "$s_branch"
jobs_ring
check "the jobs ring lists it" page_shows wheel "shoot screen"
wheel_key 1
check "it offers \"merge it\"" wait_for 30 page_shows wheel "merge it"
wheel_key 2
check "merge hides the wheel" wait_for 30 hidden wheel
check "the merge is refused, naming the FIFO" \
  wait_for 30 grep -qF ".pelk/out/pipe (not a regular file)" "$notes"
check "its worktree stays" test -e "$s_wt/.pelk/out/review.md"
check "nothing is staged" equals "$(staged_files "$project")" ""
check "nothing reached the checkout" eval '[[ ! -e "$project/.pelk/out/shots" ]]'
check "whose review is untouched" grep -qx "an earlier review" "$project/.pelk/out/review.md"
rm "$s_wt/.pelk/out/pipe"
jobs_ring
check "the jobs ring still lists it" page_shows wheel "shoot screen"
wheel_key 1
check "it still offers \"merge it\"" wait_for 30 page_shows wheel "merge it"
wheel_key 2
check "merge hides the wheel" wait_for 30 hidden wheel
check "its change is staged" wait_for 30 eval '[[ "$(staged_files "$project")" == shooter.txt ]]'
check "the picture is in the checkout's .pelk/out" wait_for 30 \
  eval 'grep -qx "PNG of the screen" "$project/.pelk/out/shots/screen.png"'
check "its worktree is gone" wait_for 30 worktrees_are 1
check "nothing under .pelk/ is staged" eval '! staged_files "$project" | grep -q "^\.pelk/"'
check "the shooter's review takes the name" grep -qx "the shooter's review" "$project/.pelk/out/review.md"
check "the earlier review stays beside it" grep -qx "an earlier review" "$project/.pelk/out/review.md.~1~"
check "the checkout keeps job logs" eval 'compgen -G "$project/.pelk/out/logs/*" >/dev/null'
check "git status shows nothing under .pelk/" \
  eval '! git -C "$project" status --porcelain --untracked-files=all | grep -q "\.pelk/"'
git -C "$project" status --porcelain --untracked-files=all >"$art/final-status.txt"

end_road
