# Helpers shared by the desktop tests (sourced).
failures=0
checks=0
check() {  # check NAME COMMAND...
  checks=$((checks + 1))
  if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}
wait_for() {  # wait_for SECONDS COMMAND...
  local end=$((SECONDS + $1))
  while ((SECONDS < end)); do "${@:2}" && return 0; sleep 0.1; done
  return 1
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
visible() { [[ -n "$(window_with_role "$1" --onlyvisible)" ]]; }
hidden() { [[ -z "$(window_with_role "$1" --onlyvisible)" ]]; }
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
equals() { [[ "$1" == "$2" ]] || { echo "     got '$1', want '$2'"; return 1; }; }
# Absolute x y w h of a window (its client area).
window_geometry() {  # window_geometry WINDOW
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
