#!/usr/bin/env bash
# A summon never shows the ring of an earlier summon: the hot key alternates
# over two projects whose rings differ, and the screen under the wheel is
# sampled from the moment its window maps until its ring is drawn. No sample
# may look like the other project's ring. PELK_COMPOSITOR=picom runs it under
# a compositor. The samples that failed are kept in
# e2e-artifacts/wheel_summon_paint[_picom].
#   wheel_summon_paint.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
name="wheel_summon_paint${PELK_COMPOSITOR:+_$PELK_COMPOSITOR}"
rm -rf "$(dirname "$pelk")/e2e-artifacts/$name" && mkdir -p "$(dirname "$pelk")/e2e-artifacts/$name"

few="$HOME/work/few"
many="$HOME/work/many"
git_project "$few" <<'YML'
wheel:
- name: alpha
  agent: local
  run: "true"
YML
{
  echo 'wheel:'
  for n in one two three four five six seven eight; do printf -- '- name: %s\n  agent: local\n  run: "true"\n' "$n"; done
} | git_project "$many"

start_road "$name" "$pelk" "$few"
few_term="$TERMINAL_WINDOW"
project_terminal "$many"
many_term=""
find_many() { many_term="$(xdotool search --name 'work/many/src/index\.ts - vim$' 2>/dev/null | head -1)"; [[ -n "$many_term" ]]; }
check "a terminal titled with the second project" wait_for 30 find_many
pointer_to 640 400

# Summons over a project's terminal and samples the wheel from its map until
# two samples after its ring is drawn; prints the sample files.
summon_sampled() {  # summon_sampled TERMINAL PREFIX
  local n i=0 after=0
  xdotool windowactivate --sync "$1" 2>/dev/null
  n=$(traced_count "wheel drawn:ring")
  hotkey_tap
  # From the map on, without pausing: the earlier ring showed for a few
  # tens of milliseconds.
  local end=$((SECONDS + 30))
  until xwininfo -id "$wheel" 2>/dev/null | grep -q IsViewable; do ((SECONDS < end)) || return 1; done
  read -r x y w h <<<"$box"
  while ((after < 2 && i < 60)); do
    import -window root -crop "${w}x$h+$x+$y" +repage "$2-$i.png" 2>/dev/null
    echo "$2-$i.png"
    i=$((i + 1))
    (($(traced_count "wheel drawn:ring") > n)) && after=$((after + 1))
  done
}
dismiss() { xdotool key Escape; wait_for 30 hidden wheel; }

# What each project's ring looks like.
TERMINAL_WINDOW="$few_term"
check "the wheel comes up over the first project" summon_wheel
settled_shot "$art/few.png"
dismiss
TERMINAL_WINDOW="$many_term"
check "and over the second" summon_wheel
settled_shot "$art/many.png"
dismiss
wheel="$(window_with_role wheel)"
box="$(window_geometry "$wheel")"
check "the two rings look different" eval '(( $(compare -metric AE -fuzz 8% "$art/few.png" "$art/many.png" null: 2>&1 | cut -d" " -f1) > 3000 ))'

# A sample that differs from a ring's picture by less than 2% shows that ring.
looks_like() { (($(compare -metric AE -fuzz 8% "$1" "$2" null: 2>&1 | cut -d" " -f1 | cut -d. -f1) < 4700)); }
# The presses follow each other at once; the samples are judged afterwards.
samples=()
for round in 1 2 3 4 5 6; do
  for side in few many; do
    term=$few_term; [[ $side == many ]] && term=$many_term
    samples+=($(summon_sampled "$term" "$art/r$round-$side"))
    dismiss
  done
done
wrong=0
for f in "${samples[@]}"; do
  other=many; [[ $f == *-many-* ]] && other=few
  if looks_like "$f" "$art/$other.png"; then
    wrong=$((wrong + 1))
    echo "     $(basename "$f"): the $other project's ring"
  else
    rm -f "$f"
  fi
done
check "no sample shows the other project's ring" test "$wrong" = 0
end_road
