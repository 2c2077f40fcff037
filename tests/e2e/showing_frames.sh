#!/usr/bin/env bash
# Nothing black comes up with the see-through windows: from the press of the
# hot key (or the click on the tray icon) on, every read of the screen across
# the window (frames.c, a narrow band so that reads follow each other closely)
# shows the desktop beneath, the window's settled drawing or a blend of the
# two (its entrance), never a colour neither has there, such as black where a
# see-through part has nothing painted beneath it. Eight summons of the wheel,
# each right after the other project's ring went away and each in a place of
# its own, and three opens of the tray panel, on a light desktop, with every
# core busy. The worst reads are
# kept in e2e-artifacts/showing_frames[_picom]; PELK_COMPOSITOR=picom runs
# it under a compositor.
# The tray is at the top right: the panel, asked to show at the icon, reaches
# past the screen and the window manager moves it inside.
#   showing_frames.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export PELK_TRAY_EDGE=top PELK_TRAY_ALIGN=right
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
name="showing_frames${PELK_COMPOSITOR:+_$PELK_COMPOSITOR}"
cc -O2 -o "$work/frames" "$here/frames.c" -lX11 -lXext -lXtst || { echo "cannot build the screen reader"; exit 1; }
# A light desktop over the whole screen, under every other window (a
# compositor draws the root window in a colour of its own).
xlogo -geometry 1280x800+0+0 -bg '#a8b8c8' -fg '#a8b8c8' &
wait_for 30 eval 'xdotool search --class "^xlogo$" >/dev/null'

two_project_road "$name" "$pelk"
# The terminals' titles change with the focus: they go where no window of ours shows.
xdotool windowsize "$few_term" 300 80 windowmove "$few_term" 0 700
xdotool windowsize "$many_term" 300 80 windowmove "$many_term" 320 700
wait_for 30 eval '[[ "$(window_geometry "$many_term" | cut -d" " -f2)" -ge 700 ]]'
# frames.c's verdict (frames MODE W H READS WORST PICTURE...), with its line when it fails.
verdict_of() {
  local verdict
  verdict=$("$work/frames" "$@") || { echo "     $verdict"; return 1; }
}
dismiss() { xdotool key Escape; wait_for 30 hidden wheel; }

# Each project's wheel comes up in a place of its own (the pointer's), so that
# each summon moves the window; a band across the wheel's middle is read.
declare -A px py bx by bw
px[few]=520 py[few]=380 px[many]=780 py[many]=430
band_h=60
band() {  # band SIDE FILE.rgb: the side's band as the screen shows it
  import -window root -crop "${bw[$1]}x$band_h+${bx[$1]}+${by[$1]}" +repage "$work/band.png" 2>/dev/null &&
    convert "$work/band.png" -alpha off "rgb:$2"
}
learn_place() {  # learn_place SIDE TERMINAL
  local x y w h
  TERMINAL_WINDOW="$2"
  pointer_to "${px[$1]}" "${py[$1]}" && summon_wheel || return 1
  read -r x y w h <<<"$(window_geometry "$(window_with_role wheel --onlyvisible)")"
  bx[$1]=$x by[$1]=$((y + h / 2 - band_h / 2)) bw[$1]=$w
  dismiss
}
check "the wheel comes up over the first project" learn_place few "$few_term"
check "and over the second, elsewhere" learn_place many "$many_term"
check "the wheel is hidden" wait_for 30 hidden wheel
pointer_to 1000 700
band few "$work/desktop-few.rgb" && band many "$work/desktop-many.rgb"

# Every core busy from here on.
busy=()
for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  busy+=($!)
done

# Summons in turn over the two projects, each as soon as the one before has
# gone; what each showed is judged once all are done.
summon_read() {  # summon_read ROUND SIDE TERMINAL
  local n s front=$3
  in_front "$front" || return 1
  pointer_to "${px[$2]}" "${py[$2]}" || return 1
  n=$(traced_count "wheel drawn:ring") s=$(traced_count "wheel shown")
  "$work/frames" record "${bx[$2]}" "${by[$2]}" "${bw[$2]}" "$band_h" 600 "$work/summon-$1.raw" key:ctrl+alt+space \
    1000 >/dev/null || return 1
  wait_for 30 eval '(( $(traced_count "wheel drawn:ring") > n ))' && shown_past wheel "$s" || return 1
  settled_shot "$art/summon-$1.png" && band "$2" "$work/summon-$1.rgb" || return 1
  dismiss
}
# The wheel's entrance draws glints of its own on the way in: only what is
# darker than both pictures counts here.
judge_summon() {  # judge_summon ROUND SIDE
  verdict_of dark "${bw[$2]}" "$band_h" "$work/summon-$1.raw" "$art/summon-$1-worst.ppm" "$work/desktop-$2.rgb" \
    "$work/summon-$1.rgb"
}
sides=()
for round in 1 2 3 4 5 6 7 8; do
  side=few term=$few_term
  ((round % 2 == 0)) && side=many term=$many_term
  check "summon $round over the $side project comes up" summon_read "$round" "$side" "$term"
  sides[round]=$side
done
for round in 1 2 3 4 5 6 7 8; do
  check "summon $round shows only the desktop and the ${sides[round]} project's ring" judge_summon "$round" \
    "${sides[round]}"
done

# The tray panel: a band down its window's right side (its see-through
# margin, the panel's edge, the see-through part below it), its place
# learnt from an open that is not judged.
read -r ix iy iw ih <<<"$(tray_icon_box)"
# The pointer leaves the icon after each click: its tooltip would come up
# over the panel's window.
tray_click() { pointer_to $((ix + iw / 2)) $((iy + ih / 2)) && xdotool click 1 && pointer_to 640 400; }
check "a click shows the panel" eval 'tray_click && wait_for 30 visible menu'
menu="$(window_with_role menu --onlyvisible)"
read -r mx my mw mh <<<"$(window_geometry "$menu")"
check "a click hides it" eval 'tray_click && wait_for 30 hidden menu'
strip_x=$((mx + mw - 40)) strip_w=40
strip() {  # strip FILE.rgb
  import -window root -crop "${strip_w}x$mh+$strip_x+$my" +repage "$work/strip.png" 2>/dev/null &&
    convert "$work/strip.png" -alpha off "rgb:$1"
}
panel_read() {  # panel_read ROUND
  local n s
  settled_shot "$work/screen.png" "$(root_window)" || return 1
  strip "$work/panel-desktop.rgb" || return 1
  n=$(traced_count "menu drawn:menu_state") s=$(traced_count "menu shown")
  "$work/frames" record "$strip_x" "$my" "$strip_w" "$mh" 800 "$work/panel-$1.raw" \
    "click:$((ix + iw / 2)),$((iy + ih / 2)),640,400" 1000 >/dev/null || return 1
  wait_for 30 visible menu && wait_for 60 eval '(( $(traced_count "menu drawn:menu_state") > n ))' || return 1
  shown_past menu "$s" || return 1
  settled_shot "$art/panel-$1.png" "$(window_with_role menu --onlyvisible)" && strip "$work/panel-settled.rgb" || return 1
  tray_click && wait_for 30 hidden menu || return 1
  verdict_of judge "$strip_w" "$mh" "$work/panel-$1.raw" "$art/panel-$1-worst.ppm" "$work/panel-desktop.rgb" \
    "$work/panel-settled.rgb"
}
for round in 1 2 3; do
  check "panel open $round shows only the desktop and the panel" panel_read "$round"
done

kill "${busy[@]}" 2>/dev/null
end_road
