# Helpers shared by the desktop tests (sourced). Every script starts with
#   here="$(cd "$(dirname "$0")" && pwd)"; source "$here/lib.sh"; start_desktop "$0" "$@"
# and waits on events (page trace marks, window states, files, processes),
# never on a fixed time: the ceilings are what a machine with every core busy
# needs, and a passing wait costs only the time to its event.
failures=0
checks=0
# A check that took a while says how long (a wait under load, or a fault).
check() {  # check NAME COMMAND...
  local t0=$EPOCHREALTIME took
  checks=$((checks + 1))
  if "${@:2}"; then echo -n "ok   $1"; else echo -n "FAIL $1"; failures=$((failures + 1)); fi
  took=$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { if (b - a >= 2) printf " (%.1f s)", b - a }')
  echo "$took"
}
wait_for() {  # wait_for SECONDS COMMAND...
  local end=$((SECONDS + $1))
  while ((SECONDS < end)); do "${@:2}" >/dev/null 2>&1 && return 0; sleep 0.1; done
  "${@:2}"  # the last try tells why it fails
}
# Whether a state holds all through SECONDS: that something does not happen
# (a wheel that stays up) is seen only over time, so this is a wait on time.
holds_for() {  # holds_for SECONDS COMMAND...
  local end=$((SECONDS + $1))
  while ((SECONDS < end)); do "${@:2}" || return 1; sleep 0.1; done
}
# Whether a command's output is WANT, run again on each try of a wait_for.
output_is() {  # output_is WANT COMMAND...
  local got
  got="$("${@:2}" 2>/dev/null)"
  [[ "$got" == "$1" ]] || { echo "     got '$got', want '$1'"; return 1; }
}
# The owner of an X selection (the tray's, the compositor's) exists.
selection_owned() { "$(dirname "${BASH_SOURCE[0]}")/x_selection.py" "$1" >/dev/null; }  # selection_owned NAME

# --- the throw-away desktop -------------------------------------------------------
# Runs the calling script again inside a private D-Bus session and Xvfb, then
# starts openbox, the tray (trayer, along the top edge or PELK_TRAY_EDGE's, at
# PELK_TRAY_ALIGN: left, center or right, the default) and with
# PELK_COMPOSITOR=picom the compositor,
# with a temporary HOME and runtime folder; $work is a scratch folder. All of
# it goes when the script ends. Notifications are answered by dunst, started by
# the bus when first asked.
start_desktop() {  # start_desktop "$0" "$@"
  if [[ "${PELK_IN_DESKTOP:-}" != 1 ]]; then
    export PELK_IN_DESKTOP=1
    exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$@"
  fi
  export NO_AT_BRIDGE=1
  HOME="$(mktemp -d /tmp/pelk-e2e-home.XXXXXX)"
  XDG_RUNTIME_DIR="$(mktemp -d /tmp/pelk-e2e-run.XXXXXX)"
  export HOME XDG_RUNTIME_DIR
  chmod 700 "$XDG_RUNTIME_DIR"
  unset XDG_CONFIG_HOME XDG_DATA_HOME
  work="$HOME/.e2e-work"
  mkdir -p "$work"
  trap stop_desktop EXIT
  # The bus was started before the display: services it starts (dunst) need it.
  dbus-update-activation-environment DISPLAY XAUTHORITY 2>/dev/null || true
  openbox >/dev/null 2>&1 &
  wait_for 60 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window' ||
    echo "the window manager did not start"
  xsetroot -solid '#30343c'
  start_tray "${PELK_TRAY_EDGE:-top}" "${PELK_TRAY_ALIGN:-right}" || echo "the tray did not start"
  if [[ "${PELK_COMPOSITOR:-}" == picom ]]; then start_compositor || echo "the compositor did not start"; fi
}
stop_desktop() {
  kill $(jobs -p) 2>/dev/null
  rm -rf "$HOME" "$XDG_RUNTIME_DIR"
}
# trayer along an edge (top, bottom, left, right) at a place on it (left,
# center, right), once it holds the tray selection; $tray_pid.
start_tray() {  # start_tray EDGE ALIGN
  trayer --edge "$1" --align "$2" --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
  tray_pid=$!
  wait_for 60 selection_owned _NET_SYSTEM_TRAY_S0
}
# The tray moved elsewhere: the running programs' icons dock in the new one.
move_tray() {  # move_tray EDGE ALIGN
  kill "$tray_pid" 2>/dev/null
  wait "$tray_pid" 2>/dev/null
  wait_for 60 eval '! selection_owned _NET_SYSTEM_TRAY_S0'
  start_tray "$@"
}
# picom, once it holds the compositor selection; $compositor_pid.
start_compositor() {
  picom --config /dev/null --backend xrender >/dev/null 2>&1 &
  compositor_pid=$!
  wait_for 60 selection_owned _NET_WM_CM_S0
}
stop_compositor() {
  kill "$compositor_pid" 2>/dev/null
  wait "$compositor_pid" 2>/dev/null
  wait_for 60 eval '! selection_owned _NET_WM_CM_S0'
}
# The program under test, its output and page trace in $TRACE
# (PELK_TRACE_PAGES=MODE, 1 by default), its process in $pid; returns once its
# tray icon is there and its wheel page has loaded.
start_pelk() {  # start_pelk PELK [MODE]
  TRACE="${TRACE:-$work/program.txt}"
  PELK_TRACE_PAGES="${2:-1}" "$1" >"$TRACE" 2>&1 &
  pid=$!
  check "starts with its tray icon" wait_for 60 has_tray_icon
  check "the wheel page has loaded" wait_for 120 traced "wheel loaded"
}
finish() {
  echo "$((checks - failures)) passed, $failures failed"
  exit $((failures > 0))
}
# The window with a role (wheel, menu), visible or all.
window_with_role() {  # window_with_role ROLE [--onlyvisible]
  local w
  for w in $(xdotool search ${2:-} --class '^pelk$' 2>/dev/null); do
    xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q "\"$1\"" && echo "$w"
  done
}
# The window with a role that is on show: mapped and on the screen (at start
# the program maps its windows once off the screen, where they count as
# hidden).
shown_with_role() {  # shown_with_role ROLE
  local w x y wd h
  for w in $(window_with_role "$1" --onlyvisible); do
    read -r x y wd h <<<"$(window_geometry "$w" 2>/dev/null)"
    ((${x:-0} + ${wd:-0} > 0 && ${y:-0} + ${h:-0} > 0)) && echo "$w"
  done
}
visible() { [[ -n "$(shown_with_role "$1")" ]]; }
hidden() { [[ -z "$(shown_with_role "$1")" ]]; }
# "WxH+X+Y" of the tray icon's plug window under trayer.
tray_icon_geometry() {
  xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ { in_tray = 1 } in_tray && /"pelk": \("pelk" "Pelk"\)/ { print $5, $6; exit }'
}
# "X Y W H" of the tray icon.
tray_icon_box() {
  local size pos x y w h
  read -r size pos <<<"$(tray_icon_geometry)"
  [[ -n "$size" ]] || return 1
  w=${size%x*}; h=${size#*x}; h=${h%%+*}
  x=${pos#+}; y=${x#*+}; x=${x%%+*}
  echo "$x $y $w $h"
}
has_tray_icon() { [[ -n "$(tray_icon_geometry)" ]]; }
exists() { [[ -e "$1" ]]; }
equals() { [[ "$1" == "$2" ]] || { echo "     got '$1', want '$2'"; return 1; }; }
# Absolute x y w h of a window (its client area).
window_geometry() {  # window_geometry WINDOW
  # Without a window xwininfo waits for a click, for ever.
  [[ -n "$1" ]] || return 1
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                            /^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print x, y, w, h }'
}
no_gtk_complaints() {  # no_gtk_complaints FILE
  ! grep -E -- '-(CRITICAL|WARNING) \*\*' "$1"
}
# Running instances of the program in this test's desktop (other tests may run
# their own at the same time, each with its own runtime folder).
one_instance_here() {
  local n=0 p
  for p in $(pgrep -x pelk); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" && n=$((n + 1))
  done
  [[ $n == 1 ]] || { echo "     $n instances"; return 1; }
}

# --- the real program's roads (wheel, panel, viewers) ---
# The pointer moved to X Y, once it is there (xdotool's --sync waits for a
# motion that never comes when the pointer is there already).
pointer_to() {  # pointer_to X Y
  xdotool mousemove "$1" "$2"
  wait_for 30 output_is "$1 $2" pointer_at
}
pointer_at() { xdotool getmouselocation | sed 's/^x:\([0-9-]*\) y:\([0-9-]*\).*/\1 \2/'; }
hotkey_down() { xdotool keydown ctrl+alt+space; }
hotkey_up() { xdotool keyup space alt ctrl; }
# A tap of the hot key: the wheel stays up for keys and clicks.
hotkey_tap() { xdotool key --clearmodifiers ctrl+alt+space; }
# A flick: hold the key, move from the cursor by DX DY once the ring is
# drawn, let go once the slice under the pointer is lit.
flick() {  # flick DX DY
  flick_hold && flick_to "$@"
}
# The first half: the key held, the wheel up with its ring drawn.
flick_hold() {
  local n
  n=$(traced_count "wheel drawn:ring")
  hotkey_down
  wait_for 30 visible wheel || { hotkey_up; return 1; }
  flick_shown_ms=$(($(now_us) / 1000))
  wait_for 30 eval '(( $(traced_count "wheel drawn:ring") > n ))' || { hotkey_up; return 1; }
}
# The second half: the pointer moved by DX DY, the key let go.
flick_to() {  # flick_to DX DY
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  settled_shot "$work/flick-before.png"
  pointer_to $((X + $1)) $((Y + $2))
  wait_for 30 shot_differs "$work/flick-before.png" || { hotkey_up; return 1; }
  # The one wait on time: the page reads a hold shorter than 0.28 s as a tap
  # and keeps the wheel up. The hold is counted from the summon, which comes
  # before the window shows, so a second past the showing is a flick however
  # loaded the machine is.
  local left=$((1000 - ($(now_us) / 1000 - flick_shown_ms)))
  ((left > 0)) && sleep "$(awk -v ms="$left" 'BEGIN { printf "%.3f", ms / 1000 }')"
  hotkey_up
}
# Page trace lines written by a program started with PELK_TRACE_PAGES; TRACE
# names its output file.
traced() { grep -q "^pelk-trace $1" "$TRACE"; }
traced_count() { grep -c "^pelk-trace $1" "$TRACE"; }
# The log viewers' windows.
log_viewers() { xdotool search --name '^pelk · log$' 2>/dev/null; }
# At least N jobs of the road are served (their notifications).
jobs_served() { (($(grep -c "is served" "$notes" 2>/dev/null) >= $1)); }  # jobs_served N
# The jobs ring, then the actions of the job in its slice KEY (named NAME),
# "open log" first.
job_actions() {  # job_actions KEY NAME
  jobs_ring && wait_for 30 page_shows wheel "$2" && wheel_sends_for "$1" && wait_for 30 page_shows wheel "open log"
}
# The time (microseconds) of the first page-trace mark MARK after line $from.
mark_after() { tail -n +"$((from + 1))" "$TRACE" | grep -m1 "^pelk-trace $1" | awk '{ print $NF }'; }  # mark_after MARK
# The see-through window ROLE has let its page show (its "shown" mark: the
# hold on its view is lifted) more than COUNT times: until then it shows the
# desktop, which holds still long enough to pass for its settled picture.
shown_past() { wait_for 30 eval "(( \$(traced_count '$1 shown') > $2 ))"; }  # shown_past ROLE COUNT
# The visible text of a window's page after its latest answered command
# (PELK_TRACE_PAGES=text).
page_text() { grep "^pelk-trace-text $1 " "$TRACE" | tail -1 | cut -d' ' -f3-; }
page_shows() { [[ "$(page_text "$1")" == *"$2"* ]]; }  # page_shows WINDOW TEXT
# Notifications seen on the session bus, once watch_notifications has run.
# Returns once the monitor is in place (it has given up its bus name).
watch_notifications() {  # watch_notifications FILE
  dbus-monitor "interface='org.freedesktop.Notifications',member='Notify'" >"$1" 2>/dev/null &
  wait_for 30 grep -q 'member=NameLost' "$1"
}
notified() { grep -qF "string \"$2\"" "$1"; }  # notified FILE SUMMARY
# A window as it shows on the screen (what the root window holds there).
shoot_window() {  # shoot_window WINDOW FILE
  local x y w h
  read -r x y w h <<<"$(window_geometry "$1")"
  import -window root -crop "${w}x$h+$x+$y" +repage "$2" 2>/dev/null
}
distinct_colours() { identify -format '%k' "$1"; }
# The share (0..1) of an image's pixels within 12% of a colour.
colour_share() {  # colour_share FILE COLOUR
  local size same
  size=$(identify -format '%[fx:w*h]' "$1")
  same=$(convert "$1" -alpha off -fuzz 12% -fill '#ff00fe' -opaque "$2" -fill black +opaque '#ff00fe' \
           -fill white -opaque '#ff00fe' -format '%[fx:mean*w*h]' info:)
  awk -v s="$same" -v n="$size" 'BEGIN { printf "%.4f\n", s / n }'
}
# A picture with something drawn on it: many colours, and no one colour
# (the desktop's, black, ...) covering nearly all of it.
drawn_picture() {  # drawn_picture FILE [MIN-COLOURS [MAX-SHARE]]
  local n top
  n=$(distinct_colours "$1")
  top=$(convert "$1" -alpha off -format %c histogram:info:- | sort -rn | head -1 | awk '{ print $1 + 0 }')
  local size=$(identify -format '%[fx:w*h]' "$1")
  ((n >= ${2:-12})) && awk -v t="$top" -v s="$size" -v m="${3:-0.9}" 'BEGIN { exit !(t / s < m) }' ||
    { echo "     $1: $n colours, the commonest covers $top of $size pixels"; return 1; }
}
has_colour() {  # has_colour FILE COLOUR MIN-SHARE
  awk -v s="$(colour_share "$1" "$2")" -v m="$3" 'BEGIN { exit !(s >= m) }' ||
    { echo "     $1: $(colour_share "$1" "$2") of it is $2, want $3"; return 1; }
}
# Stand-in coding agents in the test HOME: each NAME becomes an agent of
# ~/.pelk/agents.yml whose command line reads as stream-json. Its job writes
# "NAME: prompt" into NAME.txt in its folder, reports that edit, waits until
# the file ~/gates/NAME exists, then ends with a successful result.
stub_agents() {  # stub_agents NAME...
  local fixture name
  fixture="$(cd "$(dirname "${BASH_SOURCE[0]}")/../unit/fixtures/jobs" && pwd)/fake_agent"
  mkdir -p "$HOME/.local/bin" "$HOME/.pelk" "$HOME/gates"
  cat >"$HOME/.local/bin/agent-stub" <<STUB
#!/usr/bin/env bash
name=\$1; shift
printf '%s: %s\n' "\$name" "\$PELK_PROMPT" >"\$name.txt"
exec "$fixture" --say '{"type":"system","subtype":"init","session_id":"s-'"\$name"'"}' \\
  --say '{"type":"assistant","message":{"content":[{"type":"tool_use","name":"Edit","input":{"file_path":"'"\$name"'.txt"}}]}}' \\
  --wait-for "\$HOME/gates/\$name" "\$@" --exit 0
STUB
  chmod +x "$HOME/.local/bin/agent-stub"
  : >"$HOME/.pelk/agents.yml"
  for name in "$@"; do
    printf '%s:\n  command: agent-stub %s --output-format stream-json\n  mode: background\n' "$name" "$name" \
      >>"$HOME/.pelk/agents.yml"
  done
}
open_gate() { : >"$HOME/gates/$1"; }
# A git project with one commit holding its .pelk.yml (read from standard
# input) and a source file.
git_project() {  # git_project DIR <PELK-YML
  mkdir -p "$1/src"
  git config --global user.name test
  git config --global user.email test@example.com
  cat >"$1/.pelk.yml"
  echo '{}' >"$1/package.json"
  echo 'export {}' >"$1/src/index.ts"
  git -C "$1" init -q -b main
  git -C "$1" add -A
  git -C "$1" -c commit.gpgsign=false commit -qm start
}
# Repository hooks that take their time: a repository's post-checkout (run
# by git worktree add) and pre-commit hooks wait while the file ~/slow exists
# (five minutes at most), marking ~/hook-started and ~/hook-ended.
slow_git_hooks() {  # slow_git_hooks REPOSITORY
  local hook
  for hook in post-checkout pre-commit; do
    cat >"$1/.git/hooks/$hook" <<'HOOK'
#!/bin/sh
[ -e "$HOME/slow" ] || exit 0
: >"$HOME/hook-started"
i=0
while [ -e "$HOME/slow" ] && [ $i -lt 3000 ]; do sleep 0.1; i=$((i + 1)); done
: >"$HOME/hook-ended"
HOOK
    chmod +x "$1/.git/hooks/$hook"
  done
}
slow_hooks() { rm -f "$HOME/hook-started" "$HOME/hook-ended"; : >"$HOME/slow"; }
quick_hooks() { rm -f "$HOME/slow"; }
# Each see-through window's first showing sets up the page's compositing
# (software GL here), which takes up to a second of its own: the wheel (over
# $TERMINAL_WINDOW) and the tray panel, each shown once and hidden again.
show_both_once() {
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
# A terminal titled with a file of the project, in front.
project_terminal() {  # project_terminal DIR
  local title="$1/src/index.ts - vim"
  if command -v xterm >/dev/null; then xterm -T "$title" -e sleep 600 & else xmessage -title "$title" "$title" & fi
  TERMINAL_WINDOW=""
  wait_for 30 find_terminal "$title" || return 1
  # Asked again until it holds: an activation asked while the window manager
  # is still taking the window in is lost.
  wait_for 30 eval 'xdotool windowactivate "$TERMINAL_WINDOW" 2>/dev/null;
    output_is "$TERMINAL_WINDOW" xdotool getactivewindow'
}
find_terminal() {  # find_terminal TITLE
  TERMINAL_WINDOW="$(xdotool search --name "^$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$1")\$" 2>/dev/null | head -1)"
  [[ -n "$TERMINAL_WINDOW" ]]
}
# A tap of the hot key over the project's terminal; returns once the wheel
# has drawn its ring and holds the focus, so that keys reach it.
# Whether the wheel on show holds the focus; WHEEL_WINDOW is the wheel found.
# The window is looked up on each call: a search made while the window
# manager takes the window in (its frame made, the window moved into it) can
# miss it.
wheel_focused() {
  WHEEL_WINDOW="$(window_with_role wheel --onlyvisible)"
  [[ -n "$WHEEL_WINDOW" && "$(xdotool getactivewindow 2>/dev/null)" == "$WHEEL_WINDOW" ]]
}
summon_wheel() {
  local n
  xdotool windowactivate --sync "$TERMINAL_WINDOW" 2>/dev/null
  n=$(traced_count "wheel drawn:ring")
  hotkey_tap
  wait_for 30 visible wheel || return 1
  wait_for 30 eval '(( $(traced_count "wheel drawn:ring") > n ))' || return 1
  wait_for 5 wheel_focused && return 0
  wait_for 5 eval 'wheel_focused || [[ -n "$WHEEL_WINDOW" ]]'
  echo "     the wheel is up without the focus (active: $(xdotool getactivewindow 2>/dev/null), wheel: $WHEEL_WINDOW); giving it"
  xdotool windowactivate --sync "$WHEEL_WINDOW" 2>/dev/null
}
# Escape steps the wheel back one ring at a time and hides it from its first
# ring: each press waits for the ring before it to be drawn (the page's own
# mark, "wheel drawn" alone) or the wheel to hide.
dismiss_wheel() {
  local _ n
  for _ in 1 2 3 4; do
    hidden wheel && return 0
    n=$(traced_count "wheel drawn ")
    xdotool key Escape
    wait_for 30 eval 'hidden wheel || (( $(traced_count "wheel drawn ") > n ))'
  done
  hidden wheel
}
# The wheel on its jobs ring (left of the project ring).
jobs_ring() {
  summon_wheel && wheel_key Left
}
# A key on the wheel that sends a command: the first press must send one
# (a key lost after the previous summon ended by a key is a fault).
# What the answer brings is waited for by the caller (page_shows): some
# answers come only once git is done.
wheel_sends_for() {  # wheel_sends_for KEY
  local n
  n=$(traced_count "wheel command:")
  xdotool key "$1"
  wait_for 10 eval '(( $(traced_count "wheel command:") > n ))'
}
wheel_key() { check "the wheel sends a command for the key $1" wheel_sends_for "$1"; }  # wheel_key KEY
# Git facts of a checkout.
worktree_count() { git -C "$1" worktree list | wc -l; }
job_branches() { git -C "$1" branch --list 'pelk/*' --format='%(refname:short)'; }
staged_files() { git -C "$1" diff --cached --name-only; }
# The road's $project: the worktree of a branch, the job branch whose
# worktree holds a stand-in agent's NAME.txt, the number of worktrees.
worktree_of() { git -C "$project" worktree list --porcelain | awk -v b="refs/heads/$1" '/^worktree /{ p = $2 } $2 == b { print p }'; }
branch_of() { job_branches "$project" | while read -r b; do [[ -e "$(worktree_of "$b")/$1.txt" ]] && echo "$b"; done; }
worktrees_are() { [[ $(worktree_count "$project") == "$1" ]]; }
# "n N, median M ms, p95 P ms, max X ms" of the numbers on standard input.
summarise() {  # a line that is no number (a "miss") is left out
  awk '$1 ~ /^[0-9]+([.][0-9]+)?$/' | sort -n | awk '{ t[NR] = $1 } END {
    n = NR; if (n == 0) { print "no samples"; exit }
    med = (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
    i95 = int(0.95 * n + 0.999999); if (i95 < 1) i95 = 1
    printf "n %d, median %.1f ms, p95 %.1f ms, max %.1f ms\n", n, med, t[i95], t[n] }'
}
now_us() { date +%s%6N; }
# The roads' program: its output, page trace and text in $art/program.txt,
# notifications in $art/notifications.txt, with a terminal titled with the
# project in front; artefacts under e2e-artifacts/NAME beside the program.
start_road() {  # start_road NAME PELK PROJECT (after the project is made)
  art="$(cd "$(dirname "$2")" && pwd)/e2e-artifacts/$1"
  rm -rf "$art" && mkdir -p "$art"
  TRACE="$art/program.txt"
  notes="$art/notifications.txt"
  watch_notifications "$notes"
  start_pelk "$2" text
  road_pid=$pid
  check "a terminal titled with the project is in front" project_terminal "$3"
}
# The processes of this test's jobs: they carry a job marker and a project
# under this test's HOME (other desktop tests may run beside this one).
job_processes() {
  local f
  for f in $(grep -lsz '^PELK_JOB=' /proc/[0-9]*/environ); do
    grep -qsz "^PELK_PROJECT=$HOME/" "$f" && echo "${f//[^0-9]/}"
  done
  return 0
}
# A window in front, asked for again until the window manager has done it.
in_front() {  # in_front WINDOW
  local front=$1
  wait_for 30 eval 'xdotool windowactivate --sync "$front" 2>/dev/null; [[ "$(xdotool getactivewindow 2>/dev/null)" == "$front" ]]'
}
# How many jobs are cooking: each job's processes carry its own PELK_JOB.
jobs_cooking() {
  local p
  for p in $(job_processes); do tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep '^PELK_JOB='; done | sort -u | wc -l
}
# One more job, started by a flick from (640, 420) up to the slice over
# $TERMINAL_WINDOW's project. The wheel never holds still with jobs cooking
# (its comets run), so the flick goes by the page's marks alone: the key held
# until the ring is drawn and a second has passed since the showing (a
# shorter hold is a tap).
start_job_by_flick() {
  local n drawn shown left
  n=$(jobs_cooking)
  drawn=$(traced_count "wheel drawn:ring")
  in_front "$TERMINAL_WINDOW" || return 1
  pointer_to 640 420 || return 1
  hotkey_down
  wait_for 30 visible wheel || { hotkey_up; return 1; }
  shown=$(($(now_us) / 1000))
  wait_for 30 eval '(( $(traced_count "wheel drawn:ring") > drawn ))' || { hotkey_up; return 1; }
  pointer_to 640 330
  left=$((1000 - ($(now_us) / 1000 - shown)))
  ((left > 0)) && sleep "$(awk -v ms="$left" 'BEGIN { printf "%.3f", ms / 1000 }')"
  hotkey_up
  wait_for 30 hidden wheel && wait_for 60 eval '(( $(jobs_cooking) > n ))'
}
no_job_process() { [[ -z "$(job_processes)" ]]; }
# The tray icon's menu: a visible override-redirect window of the program.
tray_menu_up() {
  local w
  for w in $(xdotool search --onlyvisible --class '^pelk$' 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
  done
  return 1
}
# A right click on the tray icon, until its menu is up. The icon's place is
# read again when it does not read: a window that goes away meanwhile (the
# wheel hiding) spoils the query of the window tree.
open_tray_menu() {
  local x y w h _
  for _ in 1 2 3; do
    wait_for 10 tray_icon_box || continue
    read -r x y w h <<<"$(tray_icon_box)"
    [[ -n "$h" ]] || continue
    pointer_to $((x + w / 2)) $((y + h / 2)) && xdotool click 3
    wait_for 20 tray_menu_up && return 0
  done
  return 1
}
# "quit pelk" from the tray icon's menu (its last item).
quit_from_tray() { open_tray_menu && xdotool key Up Return; }
end_road() {
  kill "$road_pid" 2>/dev/null
  wait "$road_pid" 2>/dev/null
  check "ending the program leaves no job process" wait_for 30 no_job_process
  check "no GTK criticals or warnings" no_gtk_complaints "$TRACE"
  if ((failures > 0)); then echo "--- program output"; grep -v '^pelk-trace' "$TRACE" | tail -40; fi
  finish
}
# frames.c's verdict on reads of the screen (frames judge W H READS WORST
# PICTURE...), with its line when it fails; $work/frames is built by the caller.
judged() {
  local verdict
  verdict=$("$work/frames" judge "$@") || { echo "     $verdict"; return 1; }
}
# A window as it shows (the wheel by default), once two shots a moment apart
# are the same (its entrance and any reshaping are over). A ring with a job
# cooking never holds still (its comets run): LIMIT seconds then bound the
# polls, and the last shot, taken past the entrance, is kept.
settled_shot() {  # settled_shot FILE [WINDOW [LIMIT]]
  local prev="$1.prev.png" w="${2:-$(window_with_role wheel)}" end=$((SECONDS + ${3:-30}))
  shoot_window "$w" "$prev"
  while ((SECONDS < end)); do
    sleep 0.3  # the moment between two shots: a poll, not a wait for something
    shoot_window "$w" "$1"
    same_picture "$1" "$prev" && { rm -f "$prev"; return 0; }
    mv "$1" "$prev"
  done
  mv "$prev" "$1"
  return 1
}
# A key on the wheel that changes what it shows without sending a command
# (a card opens); FILE gets the wheel as it then shows.
wheel_changes_for() {  # wheel_changes_for KEY FILE
  settled_shot "$work/wheel-before.png"
  xdotool key "$1"
  wait_for 30 shot_differs "$work/wheel-before.png" && cp "$work/now.png" "$2"
}
root_window() { xwininfo -root | awk '/Window id:/ { print $4 }'; }
same_picture() { cmp -s <(convert "$1" rgb:-) <(convert "$2" rgb:-); }
# Whether a window (the wheel by default) has settled on something other than
# the picture BEFORE.
shot_differs() {  # shot_differs BEFORE [WINDOW]
  settled_shot "$work/now.png" "${2:-}" && ! same_picture "$1" "$work/now.png"
}
# Two projects whose rings differ, "few" (one slice) and "many" (eight), each
# with a terminal titled with it; starts the program over the first. Sets
# few, many, few_term and many_term.
two_project_road() {  # two_project_road NAME PELK
  few="$HOME/work/few"
  many="$HOME/work/many"
  printf 'wheel:\n- name: alpha\n  agent: local\n  run: "true"\n' | git_project "$few"
  {
    echo 'wheel:'
    for n in one two three four five six seven eight; do printf -- '- name: %s\n  agent: local\n  run: "true"\n' "$n"; done
  } | git_project "$many"

  start_road "$1" "$2" "$few"
  few_term="$TERMINAL_WINDOW"
  project_terminal "$many"
  many_term=""
  check "a terminal titled with the second project" wait_for 30 find_many
}
find_many() { many_term="$(xdotool search --name 'work/many/src/index\.ts - vim$' 2>/dev/null | head -1)"; [[ -n "$many_term" ]]; }
