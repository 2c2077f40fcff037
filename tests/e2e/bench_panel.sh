#!/usr/bin/env bash
# Times the tray panel in the real program with 100 jobs listed: from the
# click on the tray icon to the panel having drawn its state (two animation
# frames after the page built it from the answer, as the page trace tells).
# Then, while a job writes 100 MB of output, how often the open panel redraws
# and how far behind the job's events it falls, and how fast the hot key
# still brings the wheel up. It reports; it never fails on time.
# With `listed`, it times only the click to the drawn panel with 100, 1,000
# and 10,000 finished jobs listed (the program with its flood probe, built
# beside it, lists them), each beside the 100-job figure of the same run.
#   bench_panel.sh PATH-TO-PELK [OPENS] [listed]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ "${PELK_IN_DESKTOP:-}" != 1 ]]; then
  export PELK_TRAY_ALIGN=center
  exec "$here/desktop.sh" "$0" "$@"
fi
pelk="$1"
opens="${2:-30}"
source "$here/lib.sh"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
# The program's output and page trace stay beside the program.
art="$(cd "$(dirname "$pelk")" && pwd)/e2e-artifacts/bench_panel"
rm -rf "$art" && mkdir -p "$art"
TRACE="$art/program.txt"
cc -O2 -o "$work/maptime" "$here/maptime.c" -lX11 -lXtst || { echo "cannot build the timer"; exit 1; }

# Click to the first "menu drawn:menu_state" after it, in milliseconds.
open_panel_ms() {
  local before t0 t1
  before=$(traced_count "menu drawn:menu_state")
  t0=$(now_us)
  tray_click
  wait_for 5 eval '(( $(traced_count "menu drawn:menu_state") > before ))' || return 1
  t1=$(grep '^pelk-trace menu drawn:menu_state' "$TRACE" | sed -n "$((before + 1))p" | awk '{ print $4 }')
  echo $(((t1 - t0) / 100)) | awk '{ printf "%.1f\n", $1 / 10 }'
}
tray_click() { xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1; }
# Opens and closes the panel OPENS times; the times go to FILE.
time_opens() {  # time_opens FILE
  for _ in $(seq "$opens"); do
    sleep 0.3
    open_panel_ms >>"$1" || echo "an open was not drawn"
    sleep 0.2
    tray_click
    wait_for 5 hidden menu
  done
}

if [[ "${3:-}" == listed ]]; then
  probe="$(dirname "$pelk")/pelk_flood"
  for n in 100 1000 10000; do
    TRACE="$art/program-$n.txt"
    # One job printing one line, once the n jobs are listed.
    PELK_FLOOD_LISTED=$n PELK_TRACE_PAGES=1 "$probe" tick 1 1 >"$TRACE" 2>&1 &
    pid=$!
    wait_for 20 has_tray_icon || { echo "no tray icon"; exit 1; }
    wait_for 20 traced "menu loaded" || { echo "the panel page never loaded"; exit 1; }
    wait_for 30 grep -q '^flood done' "$TRACE" || echo "the probe's job never ended"
    read -r x y w h <<<"$(tray_icon_box)"
    : >"$work/open-$n.txt"
    time_opens "$work/open-$n.txt"
    kill "$pid"; wait "$pid" 2>/dev/null
    wait_for 10 eval '! has_tray_icon'
  done
  for n in 100 1000 10000; do
    echo "panel with $n jobs listed, click to drawn: $(summarise <"$work/open-$n.txt")"
  done
  # The median and p95 of a file of times.
  pick() { sort -n "$1" | awk '{ t[NR] = $1 } END { if (NR) printf "%s %s", t[int((NR + 1) / 2)], t[int(NR * 0.95 + 0.5) ? int(NR * 0.95 + 0.5) : 1] }'; }
  read -r m100 p100 <<<"$(pick "$work/open-100.txt")"
  for n in 1000 10000; do
    read -r m p <<<"$(pick "$work/open-$n.txt")"
    awk -v n="$n" -v m="$m" -v p="$p" -v a="$m100" -v b="$p100" 'BEGIN {
      if (a > 0 && b > 0) printf "  %d jobs against 100: median %.2fx, p95 %.2fx\n", n, m / a, p / b }'
  done
  exit 0
fi

# 100 jobs from one race of a hundred quick racers; the project ring's first
# slice is the 100 MB job.
project="$HOME/work/shop"
mkdir -p "$HOME/.local/bin" "$HOME/.pelk"
ln -s "$here/../unit/fixtures/jobs/fake_agent" "$HOME/.local/bin/fake_agent"
printf 'quick:\n  command: echo "$PELK_PROMPT"\n  mode: background\n' >"$HOME/.pelk/agents.yml"
printf 'flood:\n  command: fake_agent --flood 104857600 --exit 0\n  mode: background\n' >>"$HOME/.pelk/agents.yml"
{
  printf 'wheel:\n- name: flood\n  agent: flood\n  run: flood\nrace:\n'
  for _ in $(seq 100); do echo '- quick'; done
} | git_project "$project"

PELK_TRACE_PAGES=1 "$pelk" >"$TRACE" 2>&1 &
wait_for 20 has_tray_icon || { echo "no tray icon"; exit 1; }
wait_for 20 traced "menu loaded" || { echo "the panel page never loaded"; exit 1; }
project_terminal "$project" || { echo "no terminal"; exit 1; }
xdotool mousemove 640 420
hotkey_tap
wait_for 5 visible wheel || { echo "no wheel"; exit 1; }
sleep 0.5
xdotool key Right
sleep 0.5
xdotool key 5
sleep 0.5
xdotool type "go"
xdotool key Return
wait_for 120 eval '[[ $(worktree_count "$project") == 101 ]]' || echo "warning: $(worktree_count "$project") worktrees"
sleep 3

read -r x y w h <<<"$(tray_icon_box)"
first="$(open_panel_ms)"
tray_click; wait_for 5 hidden menu
time_opens "$work/open.txt"
echo "panel with 100 jobs, click to drawn: $(summarise <"$work/open.txt") (first open ${first} ms)"

# The 100 MB job with the panel open.
xdotool windowactivate --sync "$TERMINAL_WINDOW" 2>/dev/null
hotkey_tap
wait_for 5 visible wheel
sleep 0.5
jobs_before=$(traced_count "menu event:jobs")
draws_before=$(traced_count "menu drawn:menu_state")
t0=$(now_us)
wheel_key 1
wait_for 5 hidden wheel || echo "the wheel stayed up after its slice was picked"
tray_click
wait_for 5 visible menu || echo "the panel did not show"
# Until the job is served (the panel's count of cooking jobs back at 0 is not
# traced; the job's end is its last jobs event, so wait for the events to stop).
last=-1
while :; do
  sleep 1
  n=$(traced_count "menu event:jobs")
  ((n == last)) && break
  last=$n
done
t1=$(now_us)
run_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) / 1e6 - 1 }')
jobs_events=$((last - jobs_before))
draws=$(($(traced_count "menu drawn:menu_state") - draws_before))
echo "100 MB job with the panel open: about ${run_s} s, ${jobs_events} jobs events, the panel drew ${draws} times"
# The panel's first call after it was shown for the job, and its first draw.
shown=$(grep '^pelk-trace menu event:refresh' "$TRACE" | tail -1 | awk '{ print $4 }')
called=$(grep '^pelk-trace menu command:menu_state' "$TRACE" | awk -v s="$shown" '$4 > s { print $4; exit }')
drawn=$(grep '^pelk-trace menu drawn:menu_state' "$TRACE" | awk -v s="$shown" '$4 > s { print $4; exit }')
echo "panel shown during the job: its menu_state reached the core after $(((called - shown) / 1000)) ms, first draw after $(((drawn - shown) / 1000)) ms"
# The gaps between the panel's draws while the job ran.
grep '^pelk-trace menu drawn:menu_state' "$TRACE" | tail -n "$draws" | awk '{ print $4 }' |
  awk 'NR > 1 { printf "%.1f\n", ($1 - p) / 1000 } { p = $1 }' >"$work/gaps.txt"
echo "gaps between the open panel's draws during the job: $(summarise <"$work/gaps.txt")"
# From each jobs event to the next draw after it.
grep -E '^pelk-trace menu (event:jobs|drawn:menu_state)' "$TRACE" | tail -n +"$((jobs_before + draws_before + 1))" |
  awk '$3 == "event:jobs" && !pending { pending = $4 } $3 == "drawn:menu_state" && pending { printf "%.1f\n", ($4 - pending) / 1000; pending = 0 }' \
  >"$work/lag.txt"
echo "jobs event to the panel's next draw during the job: $(summarise <"$work/lag.txt")"
tray_click
wait_for 5 hidden menu

# The hot key during a second 100 MB job.
wheel="$(window_with_role wheel)"
xdotool windowactivate --sync "$TERMINAL_WINDOW" 2>/dev/null
hotkey_tap
wait_for 5 visible wheel
sleep 0.3
wheel_key 1
wait_for 5 hidden wheel || echo "the wheel stayed up after its slice was picked"
sleep 0.2
"$work/maptime" 20 "$wheel" "$TERMINAL_WINDOW" >"$work/hotkey.txt" || echo "a press brought no wheel within 3 s"
echo "hot key to wheel mapped during a 100 MB job: $(summarise <"$work/hotkey.txt")"
"$work/maptime" 20 "$wheel" "$TERMINAL_WINDOW" >/dev/null
sleep 8
"$work/maptime" 20 "$wheel" "$TERMINAL_WINDOW" >"$work/idle.txt"
echo "hot key to wheel mapped afterwards: $(summarise <"$work/idle.txt")"
