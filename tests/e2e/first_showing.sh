#!/usr/bin/env bash
# At start the wheel and the panel are each shown once off the screen, so the
# first summon does not wait for the page's compositing to be set up; the
# wheel meanwhile draws a sample ring of its own, which no summon ever shows
# and which marks no drawn ring and sends no command. No one sees that showing: while the program starts, no window of it is on the
# screen, none is listed by the window manager, and the terminal in front
# keeps the focus. The windows count as hidden meanwhile: a tray click as
# the panel's showing begins shows the panel at the tray, and the first
# summon shows the wheel at the pointer.
#   first_showing.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
TRACE="$work/program.txt"

project="$HOME/work/shop"
git_project "$project" <<'YML'
wheel:
- name: alpha
  agent: local
  run: "true"
YML
check "a terminal titled with the project is in front" project_terminal "$project"

# Every window of the program that is mapped, as "ID X Y W H" (X and Y on
# the root window).
our_mapped_windows() {
  local w
  for w in $(xdotool search --class '^pelk$' 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | awk -v w="$w" '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
      /^ *Width/ { wd = $NF } /^ *Height/ { h = $NF } /Map State: IsViewable/ { up = 1 } END { if (up) print w, x, y, wd, h }'
  done
}
# Watches the start until both showings are done: any window of ours on the
# screen (the tray icon's aside), listed by the window manager or holding
# the focus is written to $work/seen.
watch_start() {
  local id x y w h focus
  : >"$work/seen"
  until traced "wheel off-screen done" && traced "menu off-screen done"; do
    focus=$(xdotool getwindowfocus 2>/dev/null)
    while read -r id x y w h; do
      [[ -z "$id" ]] && continue
      ((x + w > 0 && y + h > 0 && w > 40)) && echo "on the screen: $id at $x,$y ${w}x$h" >>"$work/seen"
      xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -qi "$(printf '0x%x' "$id")" && echo "listed: $id" >>"$work/seen"
      [[ "$focus" == "$id" ]] && echo "focused: $id" >>"$work/seen"
    done <<<"$(our_mapped_windows)"
    sleep 0.05
  done
}
# The wheel's page trace before its first summon: no drawn ring, no command
# but its subscriptions. (The texts traced as the subscriptions are answered
# may show the sample ring: the page's drawing of the moment, which no one
# sees.)
warm_up_quiet() {
  ! awk '$1 == "pelk-trace" && $2 == "wheel" && ($3 == "drawn" || ($3 ~ /^command:/ && $3 != "command:event.listen")) {
    print "     " $0; found = 1 } END { exit !found }' "$TRACE"
}
nothing_seen() { [[ ! -s "$work/seen" ]] || { sed 's/^/     /' "$work/seen" | sort -u | head -5; return 1; }; }
start_program() {
  PELK_TRACE_PAGES=text "$pelk" >"$TRACE" 2>&1 &
  pid=$!
  wait_for 60 has_tray_icon
}
stop_program() {
  kill "$pid"
  wait "$pid" 2>/dev/null
  no_gtk_complaints "$TRACE"
}

check "the program starts" start_program
check "the wheel is shown off the screen once its page has loaded" wait_for 120 traced "wheel off-screen"
watch_start
check "and the panel" traced "menu off-screen"
check "no one sees them: nothing on the screen, nothing listed, nothing focused" nothing_seen
check "the terminal is still in front" output_is "$TERMINAL_WINDOW" xdotool getactivewindow
check "the wheel's warm-up marked no drawn ring and sent no command" warm_up_quiet
pointer_to 640 400
before=$(wc -l <"$TRACE")
check "the first summon shows the wheel" summon_wheel
check "with its own ring" wait_for 30 page_shows wheel alpha
check "and nothing of the sample ring" eval '! tail -n +$((before + 1)) "$TRACE" | grep "^pelk-trace-text wheel .*ship it"'
check "at the pointer" output_is "410 170 460 516" window_geometry "$(window_with_role wheel --onlyvisible)"
xdotool key Escape
check "Escape hides it" wait_for 30 hidden wheel
check "the program ends without GTK warnings" stop_program

# Again, with a click on the tray as soon as the panel's showing begins.
check "the program starts again" start_program
check "the panel's showing begins" wait_for 120 traced "menu off-screen"
read -r ix iy iw ih <<<"$(tray_icon_box)"
pointer_to $((ix + iw / 2)) $((iy + ih / 2)) && xdotool click 1
check "a tray click shows the panel" wait_for 30 visible menu
menu="$(window_with_role menu --onlyvisible)"
below_tray() { local x y w h; read -r x y w h <<<"$(window_geometry "$menu")"; ((x >= 0 && y == iy + ih)); }
check "below the tray" wait_for 30 below_tray
xdotool click 1
check "a second click hides it" wait_for 30 hidden menu
pointer_to 640 400
check "the hot key shows the wheel" summon_wheel
check "at the pointer" output_is "410 170 460 516" window_geometry "$(window_with_role wheel --onlyvisible)"
check "the program ends without GTK warnings" stop_program
finish
