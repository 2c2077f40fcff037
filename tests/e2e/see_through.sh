#!/usr/bin/env bash
# Without a compositor the wheel and the tray panel look as they do with one:
# the desktop beneath shows through them and every partly opaque pixel (the
# glass, the edges, the glows, the comets round a wheel with running jobs)
# blends with it; nothing is black and nothing is cut away. On a light
# desktop, where black stands out:
#   - every ring and the panel, shot without a compositor and again under
#     picom, differ in at most 2% of their pixels, and look as before once
#     picom has stopped again;
#   - the windows' corners show the desktop, and a wheel that moves while it
#     shows looks as if it had come up where it moved to;
#   - the comets round a wheel with a running job are lime, and nothing on
#     their circle is black;
#   - read from the screen from the press of "clear done" to 400 ms later
#     (frames.c), the panel shows only the desktop and itself before and
#     after it shrinks.
# The pictures are kept in e2e-artifacts/see_through beside the program.
#   see_through.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
unset PELK_COMPOSITOR
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
cc -O2 -o "$work/frames" "$here/frames.c" -lX11 -lXext -lXtst || { echo "cannot build the screen reader"; exit 1; }
# The desktop: a light window over the whole screen, under every other (a
# compositor draws the root window in a colour of its own).
xlogo -geometry 1280x800+0+0 -bg '#a8b8c8' -fg '#a8b8c8' &
wait_for 30 eval 'xdotool search --class "^xlogo$" >/dev/null'

project="$HOME/work/shop"
stub_agents stub
git_project "$project" <<'YML'
wheel:
- name: slow one
  icon: hammer
  agent: stub
  run: take your time
- name: quick one
  agent: local
  run: "true"
YML
start_road see_through "$pelk" "$project"
# The terminal's title changes with the focus, which the desktop read before
# a window showed cannot follow: it goes where no window of ours shows.
xdotool windowmove "$TERMINAL_WINDOW" 0 440
wait_for 30 eval '[[ "$(window_geometry "$TERMINAL_WINDOW" | cut -d" " -f2)" -ge 440 ]]'
rings=(project agents git utils jobs)

# Whether two pictures differ in at most PERCENT of their pixels (by more than 8%).
alike_within() {  # alike_within PERCENT A B
  local n total
  n=$(compare -metric AE -fuzz 8% "$2" "$3" null: 2>&1 | awk '{ print int($1) }')
  total=$(identify -format '%[fx:w*h]' "$2")
  awk -v n="$n" -v t="$total" -v p="$1" 'BEGIN { exit !(n <= t * p / 100) }' ||
    { echo "     $n of $total pixels differ between $(basename "$2") and $(basename "$3")"; return 1; }
}
# Each ring summoned by a link, shot once settled: $art/RING-TAG.png.
shoot_rings() {  # shoot_rings TAG
  local ring n s
  pointer_to 900 400
  for ring in "${rings[@]}"; do
    n=$(traced_count "wheel drawn:ring")
    s=$(traced_count "wheel shown")
    "$pelk" "pelk://wheel?ring=$ring" >/dev/null 2>&1
    wait_for 30 eval '(( $(traced_count "wheel drawn:ring") > n ))' || return 1
    # Until the hold on the view is lifted the window shows the desktop
    # beneath, still long enough on a busy machine to pass for settled.
    wait_for 30 eval '(( $(traced_count "wheel shown") > s ))' || return 1
    settled_shot "$art/$ring-$1.png" || return 1
    xdotool key Escape
    wait_for 30 hidden wheel || return 1
  done
}
open_panel() {
  local n x y w h
  n=$(traced_count "menu drawn:menu_state")
  read -r x y w h <<<"$(tray_icon_box)"
  pointer_to $((x + w / 2)) $((y + h / 2)) && xdotool click 1
  wait_for 30 visible menu && wait_for 30 eval '(( $(traced_count "menu drawn:menu_state") > n ))'
}
close_panel() { xdotool click 1; wait_for 30 hidden menu; }
shoot_panel() {  # shoot_panel FILE
  open_panel && settled_shot "$1" "$(window_with_role menu)" && close_panel
}
# The desktop where a window shows, with every window of ours hidden.
shoot_desktop() {  # shoot_desktop WINDOW FILE
  local x y w h
  read -r x y w h <<<"$(window_geometry "$1")"
  settled_shot "$work/screen.png" "$(root_window)" &&
    convert "$work/screen.png" -crop "${w}x$h+$x+$y" +repage "$2"
}
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }  # pixel FILE X Y
corners_show_desktop() {  # corners_show_desktop SHOT DESKTOP
  local w h x y
  read -r w h <<<"$(identify -format '%w %h' "$1")"
  for x in 0 $((w - 1)); do
    for y in 0 $((h - 1)); do
      [[ "$(pixel "$1" $x $y)" == "$(pixel "$2" $x $y)" ]] ||
        { echo "     ($x,$y) is $(pixel "$1" $x $y), the desktop $(pixel "$2" $x $y)"; return 1; }
    done
  done
}

check "every ring shows without a compositor" shoot_rings plain
check "and the panel" shoot_panel "$art/panel-plain.png"
wheel="$(window_with_role wheel)"
menu="$(window_with_role menu)"
check "the desktop where the wheel shows" shoot_desktop "$wheel" "$art/desktop-wheel.png"
check "the desktop where the panel shows" shoot_desktop "$menu" "$art/desktop-panel.png"
check "the wheel's corners show the desktop" corners_show_desktop "$art/project-plain.png" "$art/desktop-wheel.png"
check "the panel's corners show the desktop" corners_show_desktop "$art/panel-plain.png" "$art/desktop-panel.png"

# A shown wheel that a link summons elsewhere moves there: it shows the
# desktop at its new place, its old place's part included.
link_summon() {  # link_summon X Y
  local n
  pointer_to "$1" "$2"
  n=$(traced_count "wheel drawn:ring")
  "$pelk" "pelk://wheel?ring=project" >/dev/null 2>&1
  wait_for 30 eval '(( $(traced_count "wheel drawn:ring") > n ))'
}
check "a link shows the wheel" link_summon 760 400
check "a link while it shows moves it" link_summon 900 400
check "it shows where it moved to" wait_for 30 output_is "670 170 460 516" window_geometry "$wheel"
settled_shot "$art/project-moved.png"
check "as if it had come up there" alike_within 2 "$art/project-plain.png" "$art/project-moved.png"
xdotool key Escape
wait_for 30 hidden wheel

check "the compositor starts" start_compositor
check "every ring shows under the compositor" shoot_rings composited
check "and the panel" shoot_panel "$art/panel-composited.png"
for ring in "${rings[@]}"; do
  check "the $ring ring looks the same with and without a compositor" \
    alike_within 2 "$art/$ring-plain.png" "$art/$ring-composited.png"
done
check "the panel looks the same with and without a compositor" \
  alike_within 2 "$art/panel-plain.png" "$art/panel-composited.png"
check "the compositor stops" stop_compositor
rings=(project)
check "the wheel shows after the compositor has gone" shoot_rings again
check "as it did before it came" alike_within 2 "$art/project-plain.png" "$art/project-again.png"
check "the panel too" shoot_panel "$art/panel-again.png"
check "as it did before" alike_within 2 "$art/panel-plain.png" "$art/panel-again.png"

# A job that keeps cooking, one that is served at once.
check "the hot key shows the wheel" summon_wheel
wheel_key 1
check "the slow job cooks" wait_for 30 grep -q "cooking" "$notes"
check "the hot key shows the wheel again" summon_wheel
wheel_key 2
check "the quick job is served" wait_for 30 grep -q "served" "$notes"

# Points along the circle the comets run on (radius 204 round the ring's
# centre): lime ones, and black ones.
circle_points() {  # circle_points SHOT: one "R G B" per point, 360 points
  local format
  format=$(awk 'BEGIN { for (a = 0; a < 360; a++) { r = a * atan2(0, -1) / 180
    printf "%%[pixel:p{%d,%d}]\\n", 230 + 204 * sin(r), 230 - 204 * cos(r) } }')
  convert "$1" -alpha off -depth 8 -format "$format" info: | sed 's/[^0-9,]//g; s/,/ /g'
}
lime_comets() {
  local lime black
  shoot_window "$wheel" "$work/comets.png"
  read -r lime black <<<"$(circle_points "$work/comets.png" | awk '
    { d = ($1 - 212) ^ 2 + ($2 - 255) ^ 2 + ($3 - 58) ^ 2 }
    d < 40 ^ 2 { lime++ } $1 < 40 && $2 < 40 && $3 < 40 { black++ }
    END { print lime + 0, black + 0 }')"
  cp "$work/comets.png" "$art/comets.png"
  ((lime >= 5 && black == 0)) || { echo "     $lime lime and $black black points on the comets' circle"; return 1; }
}
pointer_to 640 450  # clear of the notifications, top right
check "with a job cooking the hot key shows the wheel" summon_wheel
check "the comets round it are lime, never black" wait_for 30 lime_comets
xdotool key Escape
wait_for 30 hidden wheel

# "clear done" shrinks the panel while it shows: from the key press on, the
# screen shows the panel before, the panel after, or the desktop beneath.
check "the panel shows" open_panel
check "listing the served job" wait_for 30 page_shows menu "quick one · served"
read -r mx my mw mh <<<"$(window_geometry "$menu")"
# The panel's buttons in order: the project list, "open the wheel", "edit
# wheel", "clear done".
xdotool key Tab Tab Tab Tab
settled_shot "$art/panel-before.png" "$menu"
n=$(traced_count "menu drawn:menu_state")
"$work/frames" record "$mx" "$my" "$mw" "$mh" 400 "$work/clear.raw" key:Return >/dev/null
check "Return on \"clear done\" clears the served job" wait_for 30 traced "menu command:clear_finished"
check "and the panel is drawn again" wait_for 30 eval '(( $(traced_count "menu drawn:menu_state") > n ))'
settled_shot "$art/panel-after.png" "$menu"
check "the panel is shorter" eval '! same_picture "$art/panel-before.png" "$art/panel-after.png"'
for f in desktop-panel panel-before panel-after; do convert "$art/$f.png" -alpha off "rgb:$work/$f.rgb"; done
check "while it shrinks the panel shows nothing else" judged "$mw" "$mh" "$work/clear.raw" "$art/panel-worst.ppm" \
  "$work/desktop-panel.rgb" "$work/panel-before.rgb" "$work/panel-after.rgb"
close_panel
open_gate stub
end_road
