#!/usr/bin/env bash
# The tray panel as it shows at the tray icon, in the real program: its drawn
# part (the dark rounded panel, not the see-through rest of its window) lies
# against the icon, with the tray along the top edge and, once the tray has
# moved, along the bottom edge. Screenshots are kept in
# e2e-artifacts/panel_at_tray[_picom]. PELK_COMPOSITOR=picom runs it under a
# compositor.
#   panel_at_tray.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export PELK_TRAY_EDGE=top PELK_TRAY_ALIGN=right
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
name="panel_at_tray${PELK_COMPOSITOR:+_$PELK_COMPOSITOR}"
art="$(cd "$(dirname "$pelk")" && pwd)/e2e-artifacts/$name"
rm -rf "$art" && mkdir -p "$art"

# The panel's drawn part: pixels near its background colour (#1e1730, nearly
# opaque), inside its 1 px border.
panel_pixels() {  # panel_pixels SHOT X Y W H: the offsets along the strip that are the panel's
  convert "$1" -crop "${4}x$5+$2+$3" +repage -depth 8 txt:- | awk -F'[ ,:()]+' 'NR > 1 {
    d = ($3 > 30 ? $3 - 30 : 30 - $3) + ($4 > 23 ? $4 - 23 : 23 - $4) + ($5 > 48 ? $5 - 48 : 48 - $5)
    if (d < 24) print $1 + $2 }'
}
# How far the panel's drawn part is from the icon, in $gap: along the column
# through the window's middle, from the icon's edge to the panel's nearest
# row ($row), which spans the columns $left to $right.
panel_gap() {  # panel_gap SHOT
  local wx wy ww wh ix iy iw ih x rows
  read -r wx wy ww wh <<<"$(window_geometry "$(window_with_role menu --onlyvisible)")"
  read -r ix iy iw ih <<<"$(tray_icon_box)"
  x=$((wx + ww / 2))
  if ((wy + wh <= iy)); then  # above the icon: up from its top edge
    rows=$(panel_pixels "$1" "$x" "$wy" 1 $((iy - wy)) | sort -n | tail -1)
    [[ -n "$rows" ]] || { echo "     no panel in the column x=$x"; return 1; }
    row=$((wy + rows)); gap=$((iy - 1 - row))
  else  # below it: down from its bottom edge
    rows=$(panel_pixels "$1" "$x" $((iy + ih)) 1 $((wy + wh - iy - ih)) | sort -n | head -1)
    [[ -n "$rows" ]] || { echo "     no panel in the column x=$x"; return 1; }
    row=$((iy + ih + rows)); gap=$((row - iy - ih))
  fi
  read -r left right <<<"$(panel_pixels "$1" 0 "$row" "$(identify -format %w "$1")" 1 | sort -n | sed -n '1p;$p' |
    tr '\n' ' ')"
}
# Within the panel's 8 px margin and its border, and reaching the icon's columns.
against_icon() {  # against_icon SHOT
  local ix iy iw ih
  panel_gap "$1" || return 1
  read -r ix iy iw ih <<<"$(tray_icon_box)"
  ((gap >= 0 && gap <= 12 && left <= ix + iw + 12 && right >= ix - 12)) && return 0
  echo "     the icon at x=$ix y=$iy ${iw}x$ih; the panel's row y=$row, $gap px away, from x=$left to x=$right"
  return 1
}
# A click on the icon, once the panel has drawn its answer; SHOT gets the screen.
open_panel() {  # open_panel SHOT
  local ix iy iw ih n
  read -r ix iy iw ih <<<"$(tray_icon_box)"
  n=$(traced_count "menu drawn:menu_state")
  pointer_to $((ix + iw / 2)) $((iy + ih / 2)) && xdotool click 1
  wait_for 30 visible menu || return 1
  wait_for 30 eval '(( $(traced_count "menu drawn:menu_state") > n ))' || return 1
  settled_shot "$1" "$(root_window)"
}
close_panel() {
  local ix iy iw ih
  read -r ix iy iw ih <<<"$(tray_icon_box)"
  pointer_to $((ix + iw / 2)) $((iy + ih / 2)) && xdotool click 1
  wait_for 30 hidden menu
}

TRACE="$art/program.txt"
start_pelk "$pelk"
check "the panel's page has loaded" wait_for 60 traced "menu loaded"

check "the tray along the top: a click shows the panel" open_panel "$art/top.png"
check "the panel lies under the icon" against_icon "$art/top.png"
check "the panel hides again" close_panel

move_tray bottom left
check "the icon docks in the tray along the bottom" wait_for 60 eval '[[ "$(tray_icon_box | cut -d" " -f2)" -gt 400 ]]'
check "the tray along the bottom: a click shows the panel" open_panel "$art/bottom.png"
check "the panel lies on the icon, not above its window's see-through part" against_icon "$art/bottom.png"
check "the panel hides again" close_panel

kill $pid; wait $pid 2>/dev/null
check "no GTK complaints" no_gtk_complaints "$TRACE"
finish
