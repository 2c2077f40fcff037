#!/usr/bin/env bash
# The real program in a real desktop: it starts with both windows hidden and a
# tray icon, a second start leaves one instance, closing windows keeps it
# running, and "quit pelk" in the tray menu ends it with code 0.
#   smoke.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ "${PELK_IN_DESKTOP:-}" != 1 ]]; then exec "$here/desktop.sh" "$0" "$@"; fi
pelk="$1"
source "$here/lib.sh"
out="$(mktemp)"
menu_visible() { visible menu; }
menu_hidden() { hidden menu; }
both_hidden() { hidden menu && hidden wheel; }
both_exist() { [[ -n "$(window_with_role wheel)" && -n "$(window_with_role menu)" ]]; }
running() { kill -0 "$pid" 2>/dev/null; }
stopped() { ! kill -0 "$pid" 2>/dev/null; }

"$pelk" >"$out" 2>&1 &
pid=$!

check "starts and stays up" wait_for 10 has_tray_icon
check "both windows exist" wait_for 5 both_exist
check "both windows hidden" both_hidden
check "no preferences written at start" test ! -e "$HOME/.pelk/windows.json"

"$pelk" --some-argument
check "a second start exits 0" test $? -eq 0
check "one instance runs" one_instance_here
check "a second start without a link shows the panel" wait_for 5 menu_visible

read -r x y w h <<<"$(tray_icon_box)"
cx=$((x + w / 2)); cy=$((y + h / 2))
xdotool mousemove "$cx" "$cy" click 1
check "a left click on the tray icon hides the panel" wait_for 5 menu_hidden
xdotool mousemove "$cx" "$cy" click 1
check "another left click shows it again" wait_for 5 menu_visible
if [[ -x /usr/bin/import ]]; then import -window root "${PELK_SCREENSHOT:-/tmp/pelk-smoke.png}" 2>/dev/null || true; fi
xdotool key --clearmodifiers alt+F4
check "closing the panel hides it" wait_for 5 menu_hidden
sleep 0.3
check "closing every window leaves it running" running

xdotool mousemove "$cx" "$cy" click 3
sleep 0.5
xdotool key Up Return
check "quit pelk ends it" wait_for 10 stopped
wait "$pid"
code=$?
check "the exit code is 0" test "$code" -eq 0
check "no GTK criticals or warnings" no_gtk_complaints "$out"
echo "--- program output"; cat "$out"
rm -f "$out"
finish
