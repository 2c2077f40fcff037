#!/usr/bin/env bash
# The real program in a real desktop: it starts with both windows hidden and a
# tray icon, a second start leaves one instance, closing windows keeps it
# running, and "quit pelk" in the tray menu ends it with code 0.
#   smoke.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
out="$work/program.txt"
menu_visible() { visible menu; }
menu_hidden() { hidden menu; }
both_hidden() { hidden menu && hidden wheel; }
both_exist() { [[ -n "$(window_with_role wheel)" && -n "$(window_with_role menu)" ]]; }
running() { kill -0 "$pid" 2>/dev/null; }
stopped() { ! kill -0 "$pid" 2>/dev/null; }

TRACE="$out"
start_pelk "$pelk"
check "both windows exist" wait_for 30 both_exist
check "both windows hidden" both_hidden
check "no preferences written at start" test ! -e "$HOME/.pelk/windows.json"

"$pelk" --some-argument
check "a second start exits 0" test $? -eq 0
check "one instance runs" one_instance_here
check "a second start without a link shows the panel" wait_for 30 menu_visible

read -r x y w h <<<"$(tray_icon_box)"
cx=$((x + w / 2)); cy=$((y + h / 2))
pointer_to "$cx" "$cy" && xdotool click 1
check "a left click on the tray icon hides the panel" wait_for 30 menu_hidden
pointer_to "$cx" "$cy" && xdotool click 1
check "another left click shows it again" wait_for 30 menu_visible
if [[ -x /usr/bin/import ]]; then import -window root "${PELK_SCREENSHOT:-/tmp/pelk-smoke.png}" 2>/dev/null || true; fi
# The window manager's close goes to the window with the focus, which the
# panel takes once it is shown.
check "the panel has the focus" wait_for 30 output_is "$(window_with_role menu)" xdotool getactivewindow
xdotool key --clearmodifiers alt+F4
check "closing the panel hides it" wait_for 30 menu_hidden
check "closing every window leaves it running" running
pointer_to "$cx" "$cy" && xdotool click 1
check "and the tray icon still shows the panel" wait_for 30 menu_visible
pointer_to "$cx" "$cy" && xdotool click 1
wait_for 30 menu_hidden

pointer_to "$cx" "$cy" && xdotool click 3
check "a right click opens the tray menu" wait_for 30 tray_menu_up
xdotool key Up Return
check "quit pelk ends it" wait_for 30 stopped
wait "$pid"
code=$?
check "the exit code is 0" test "$code" -eq 0
check "no GTK criticals or warnings" no_gtk_complaints "$out"
echo "--- program output"; cat "$out"
finish
