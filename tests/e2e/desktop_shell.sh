#!/usr/bin/env bash
# The real program's shell in a real desktop: our pages load from the embedded
# table and reach the bridge, the hot key is grabbed and shows the painted
# wheel page, a held hot key is one press, the tray click puts the panel
# centred under the icon, a refused hot key and an ignored link are told on the
# notification bus, and a second start's link reaches the running instance.
#   desktop_shell.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# The tray in the middle of the top edge: the panel fits centred under it.
export PELK_TRAY_ALIGN=center
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"

watch_notifications "$work/bus.txt"
# The summary and body of a notification, as two consecutive string arguments.
notified() {  # notified SUMMARY BODY
  grep -A1 -F "string \"$1\"" "$work/bus.txt" | grep -qF "string \"$2\""
}

# ---- a hot key that another program holds ------------------------------------
# openbox binds Alt+Space itself.
mkdir -p "$HOME/.pelk"
echo '{"hotkey":"Alt+Space"}' >"$HOME/.pelk/windows.json"
"$pelk" >"$work/first.txt" 2>&1 &
pid=$!
check "a refused hot key is told on the notification bus" wait_for 30 notified "hotkey's taken" \
  "Alt+Space is held by another program. pick another from the tray menu."
check "and the program runs on" kill -0 $pid
kill $pid; wait $pid 2>/dev/null
check "no GTK complaints (first run)" no_gtk_complaints "$work/first.txt"
rm "$HOME/.pelk/windows.json"

# ---- pages, bridge and the hot key -----------------------------------------------
TRACE="$work/out.txt"
start_pelk "$pelk"
check "both pages load from our scheme" wait_for 60 eval 'traced "wheel loaded" && traced "menu loaded"'
check "their scripts run and reach the bridge" wait_for 30 eval \
  'traced "wheel command:event.listen" && traced "menu command:menu_state"'

xdotool key ctrl+alt+space
check "the hot key shows the wheel" wait_for 30 visible wheel
check "the wheel page is painted" wait_for 30 traced "wheel painted"
read -r x y w h <<<"$(window_geometry "$(window_with_role wheel --onlyvisible)")"
check "the wheel window is 460 x 516" test "${w}x$h" = 460x516
# Without a compositor the window is shaped to what the page draws: the hub
# covers the desktop at the centre (the desktop shows between the segments),
# and the desktop shows in the window's corners.
# The window shows nothing of its page until its ring is drawn: the screen is
# read again until it does.
wheel_covers() {
  import -window root -crop "80x80+$((x + 190))+$((y + 190))" +repage "$work/wheel.png"
  desktop_share="$(convert "$work/wheel.png" -fill black +opaque '#30343c' -format '%[fx:mean]' info:)"
  python3 -c "import sys; sys.exit(float('$desktop_share') > 0.01)"
}
check "the wheel covers the desktop where it is shown" wait_for 30 wheel_covers
import -window root -crop "12x12+$x+$y" +repage "$work/corner.png"
corner_share="$(convert "$work/corner.png" -fill black +opaque '#30343c' -format '%[fx:mean]' info:)"
check "the desktop shows in the wheel window's corner" python3 -c "import sys; sys.exit(float('$corner_share') < 0.15)"
xdotool key ctrl+alt+space
check "a second press dismisses it" wait_for 30 hidden wheel

xdotool keydown ctrl+alt+space
wait_for 30 visible wheel
# A wait on time itself: held past the server's key repeat delay (660 ms by
# default), the key repeats its press; 1.5 s is well past it.
sleep 1.5
check "a held hot key is one press" visible wheel
xdotool keyup ctrl+alt+space
# Let go after a long hold with no slice under the flick: the page asks the
# core to hide the wheel.
check "a long hold let go on no slice closes the wheel" wait_for 30 hidden wheel
check "through the page's hide command" traced "wheel command:hide"
# The showing is seen by its summon: a tap the program reads as a short hold
# shows the wheel only for a moment.
summons=$(traced_count "wheel event:summon ")
releases=$(traced_count "wheel event:release ")
xdotool key ctrl+alt+space
check "the next press shows it again" wait_for 30 eval '(( $(traced_count "wheel event:summon ") > summons ))'
check "the page has its release" wait_for 30 eval '(( $(traced_count "wheel event:release ") > releases ))'
xdotool key ctrl+alt+space
check "and the one after dismisses it" wait_for 30 hidden wheel

# ---- the tray panel beside the icon --------------------------------------------------
read -r ix iy iw ih <<<"$(tray_icon_box)"
pointer_to $((ix + iw / 2)) $((iy + ih / 2)) && xdotool click 1
check "a tray click shows the panel" wait_for 30 visible menu
menu="$(window_with_role menu --onlyvisible)"
check "the panel is 340 x 560, centred on the icon, below it (no room above)" \
  wait_for 30 output_is "$((ix + iw / 2 - 170)) $((iy + ih)) 340 560" window_geometry "$menu"
wait_for 60 traced "menu painted"
settled_shot "$work/menu.png" "$menu"
check "the panel's page is drawn" test "$(convert "$work/menu.png" -format '%k' info:)" -gt 1
pointer_to $((ix + iw / 2)) $((iy + ih / 2)) && xdotool click 1
wait_for 30 hidden menu

# ---- links from a second start -------------------------------------------------------
"$pelk" 'pelk://wheel?path=/tmp/no such project'
check "a second start with a link exits 0" test $? -eq 0
check "the link reaches the running instance (refused path)" wait_for 30 notified "pelk ignored a link" \
  "it only opens projects you&apos;ve already used in pelk. open that folder from the tray first."  # escaped for markup
"$pelk" 'pelk://wheel'
check "a wheel link opens the wheel" wait_for 30 visible wheel
check "one instance runs" one_instance_here

kill $pid; wait $pid 2>/dev/null
check "no GTK complaints" no_gtk_complaints "$work/out.txt"
if ((failures > 0)); then echo "--- notifications"; cat "$work/bus.txt"; echo "--- program output"; cat "$work/out.txt"; fi
finish
