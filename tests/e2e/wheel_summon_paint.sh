#!/usr/bin/env bash
# A summon shows the desktop beneath until its own ring is drawn, then that
# ring: never the ring of an earlier summon, nothing black. The hot key
# alternates over two projects whose rings differ; from each press to 400 ms
# later the screen in the wheel's box is read again and again (frames.c).
# No read may show anything but the desktop beneath and the new ring (a
# blend of the two, a moving edge: the entrance), nor look like the other
# project's ring. PELK_COMPOSITOR=picom runs it under a compositor. The worst
# read of a failed summon is kept in e2e-artifacts/wheel_summon_paint[_picom].
#   wheel_summon_paint.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
name="wheel_summon_paint${PELK_COMPOSITOR:+_$PELK_COMPOSITOR}"
cc -O2 -o "$work/frames" "$here/frames.c" -lX11 -lXext -lXtst || { echo "cannot build the screen reader"; exit 1; }
# A light desktop: black where the wheel is partly see-through stands out.
xsetroot -solid '#a8b8c8'

two_project_road "$name" "$pelk"
pointer_to 640 400
dismiss() { xdotool key Escape; wait_for 30 hidden wheel; }

# What each project's ring looks like.
TERMINAL_WINDOW="$few_term"
shown=$(traced_count "wheel shown")
check "the wheel comes up over the first project" eval 'summon_wheel && shown_past wheel $shown'
settled_shot "$art/few.png"
dismiss
TERMINAL_WINDOW="$many_term"
shown=$(traced_count "wheel shown")
check "and over the second" eval 'summon_wheel && shown_past wheel $shown'
settled_shot "$art/many.png"
dismiss
wheel="$(window_with_role wheel)"
read -r x y w h <<<"$(window_geometry "$wheel")"
check "the two rings look different" eval '(( $(compare -metric AE -fuzz 8% "$art/few.png" "$art/many.png" null: 2>&1 | cut -d" " -f1) > 3000 ))'
convert "$art/few.png" -alpha off "rgb:$work/few.rgb"
convert "$art/many.png" -alpha off "rgb:$work/many.rgb"

# A summon over a project's terminal, read from the press on; fails with
# what its reads showed.
summon_reads() {  # summon_reads SIDE OTHER ROUND
  local n s term=$few_term like
  [[ $1 == many ]] && term=$many_term
  xdotool windowactivate --sync "$term" 2>/dev/null
  settled_shot "$work/screen.png" "$(root_window)"
  convert "$work/screen.png" -crop "${w}x$h+$x+$y" +repage -alpha off "rgb:$work/desktop.rgb"
  n=$(traced_count "wheel drawn:ring")
  s=$(traced_count "wheel shown")
  "$work/frames" record "$x" "$y" "$w" "$h" 400 "$work/reads.raw" key:ctrl+alt+space >/dev/null || return 1
  wait_for 30 eval '(( $(traced_count "wheel drawn:ring") > n ))' || return 1
  shown_past wheel "$s" || return 1
  settled_shot "$work/settled.png"
  convert "$work/settled.png" -alpha off "rgb:$work/settled.rgb"
  dismiss
  judged "$w" "$h" "$work/reads.raw" "$art/r$3-$1-worst.ppm" "$work/desktop.rgb" "$work/settled.rgb" || return 1
  like=$("$work/frames" unlike "$w" "$h" "$work/$2.rgb" "$work/reads.raw") ||
    { echo "     $like reads show the $2 project's ring"; return 1; }
}
for round in 1 2 3 4 5 6; do
  check "round $round: the summon over the first project shows only the desktop and its ring" summon_reads few many $round
  check "round $round: the summon over the second project shows only the desktop and its ring" summon_reads many few $round
done
end_road
