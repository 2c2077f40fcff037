#!/usr/bin/env bash
# Times the hot key in the real program, over two projects with different
# rings, pressed in turn with each one's terminal in front (so every press
# captures, discovers the project, makes it current and the page fetches its
# slices): from the key press (sent with XTest) to the wheel window being
# mapped, which is the reference, and to the first frame in which the wheel
# page has drawn the ring (its page trace's "drawn" mark, two animation
# frames after the ring was drawn) and to the shell showing the page again
# (the "shown" mark: the hold on the view is lifted). Presses that did not
# draw before the next press are counted, not dropped. From the map on, the screen under the wheel is
# read again and again (hotkey_frames.c): a read that looks like the other
# project's ring is a frame that showed a ring other than the summoned one's.
# Prints each figure's median and 95th percentile in milliseconds. It
# reports; it never fails on time. Reads of the other ring, the trace and
# the presses are kept in e2e-artifacts/app_bench_hotkey beside the program.
#   app_bench_hotkey.sh PATH-TO-PELK [PRESSES]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ "${PELK_IN_DESKTOP:-}" != 1 ]]; then exec "$here/desktop.sh" "$0" "$@"; fi
pelk="$1"
presses="${2:-100}"
source "$here/lib.sh"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
art="$(cd "$(dirname "$pelk")" && pwd)/e2e-artifacts/app_bench_hotkey"
rm -rf "$art" && mkdir -p "$art"

cc -O2 -o "$work/frames" "$here/hotkey_frames.c" -lX11 -lXtst || { echo "cannot build the timer"; exit 1; }

few="$HOME/work/few"
many="$HOME/work/many"
git_project "$few" <<'YML'
wheel:
- { name: alpha, icon: hammer, agent: local, run: "true" }
YML
{
  echo 'wheel:'
  for n in one two three four five six seven eight; do printf -- '- { name: %s, agent: local, run: "true" }\n' "$n"; done
} | git_project "$many"

TRACE="$work/pelk.out"
PELK_TRACE_PAGES=1 "$pelk" >"$TRACE" 2>&1 &
wait_for 20 has_tray_icon && wait_for 60 traced "wheel loaded" || { echo "the program did not start"; tail -20 "$TRACE"; exit 1; }
terminal_of() {  # terminal_of PROJECT: starts a terminal titled with a file of it, prints its window
  local title="$1/src/index.ts - vim" t=""
  # Its output goes elsewhere: the caller reads this function's output to its end.
  if command -v xterm >/dev/null; then xterm -T "$title" -e sleep 3600 &>/dev/null & else xmessage -title "$title" "$title" &>/dev/null & fi
  for _ in $(seq 100); do
    t="$(xdotool search --name "^${title//./\\.}\$" 2>/dev/null | head -1)"
    [[ -n "$t" ]] && break
    sleep 0.1
  done
  echo "$t"
}
few_term="$(terminal_of "$few")"
many_term="$(terminal_of "$many")"
[[ -n "$few_term" && -n "$many_term" ]] || { echo "no terminals"; exit 1; }
xdotool mousemove 640 400

# Each project's ring as it shows once settled; the first summon also loads
# the page's first paint: its time is reported apart.
first_ms=""
# The screen is read in a band across the middle of the wheel (labels, gaps
# between segments, the hub's name): a read of the whole window takes tens
# of milliseconds of the X server's time on a busy machine, which would
# slow what is measured.
band_top=198 band_h=64
# A ring's picture is taken once the hold on the view is lifted (the "shown"
# mark), not at the "drawn" mark: until then the window shows the desktop
# beneath it, which on a busy machine stays still for long enough to pass for
# settled, and a picture of the desktop taken for a ring would count every
# read of the other summon's hold as a read of that ring.
picture() {  # picture TERMINAL FILE
  local n s t0
  xdotool windowactivate --sync "$1" 2>/dev/null
  n=$(traced_count "wheel drawn ")
  s=$(traced_count "wheel shown")
  t0=$(now_us)
  hotkey_tap
  wait_for 20 visible wheel || { grep -v '^pelk-trace' "$TRACE" | tail -20; return 1; }
  wait_for 20 eval '(( $(traced_count "wheel drawn ") > n ))' || return 1
  wait_for 20 eval '(( $(traced_count "wheel shown") > s ))' || return 1
  [[ -n "$first_ms" ]] || first_ms=$(grep '^pelk-trace wheel drawn ' "$TRACE" | head -1 | awk -v t="$t0" '{ printf "%.1f", ($4 - t) / 1000 }')
  settled_shot "$2.png"
  convert "$2.png" -alpha off -crop "460x${band_h}+0+$band_top" +repage "$2-band.png"
  convert "$2-band.png" "rgb:$2.rgb"
  xdotool windowactivate --sync "$1" 2>/dev/null
  wait_for 5 hidden wheel
}
picture "$few_term" "$art/few" && picture "$many_term" "$art/many" || { echo "the wheel did not come up"; exit 1; }
# The wheel's window exists from its first showing on.
wheel="$(window_with_role wheel)"
read -r x y w h <<<"$(window_geometry "$wheel")"
apart() { compare -metric AE -fuzz 8% "$1" "$2" null: 2>&1 | cut -d' ' -f1 | cut -d. -f1; }
apart=$(apart "$art/few-band.png" "$art/many-band.png")
((apart > 1500)) || echo "warning: the two rings' bands differ in only $apart pixels; reads of the wrong ring go unseen"
# Each ring's band must differ from the desktop beneath it, which every
# summon shows until its hold is lifted: a ring's picture that looks like the
# desktop would have each of those reads counted as that ring.
settled_shot "$art/beneath.png" "$(root_window)"
convert "$art/beneath.png" -alpha off -crop "${w}x$band_h+$x+$((y + band_top))" +repage "$art/beneath-band.png"
for side in few many; do
  apart=$(apart "$art/$side-band.png" "$art/beneath-band.png")
  ((apart > 1500)) || { echo "the $side ring's picture differs from the desktop beneath in only $apart pixels"; exit 1; }
done
sleep 0.5

"$work/frames" "$presses" "$wheel" "$few_term" "$many_term" "$art/few.rgb" "$art/many.rgb" \
  "$x" $((y + band_top)) "$w" "$band_h" 250 "$art" \
  >"$work/times.txt" || exit 1

stats() {  # stats WHAT: the numbers on standard input
  sort -n | awk -v what="$1" '{ t[NR] = $1 } END {
    n = NR; if (n == 0) { printf "%s: none\n", what; exit }
    med = (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
    i95 = int(0.95 * n + 0.999999); if (i95 < 1) i95 = 1
    printf "%s: median %.2f ms, p95 %.2f ms, min %.2f ms, max %.2f ms\n", what, med, t[i95], t[1], t[n] }'
}
# Each press paired with the first MARK of the wheel after it and before the
# next press; a press without one prints "none". The "drawn" mark counts from
# the press's request of its ring on: a ring drawn for the previous press
# whose frames waited while the window was hidden is not this press's.
after_press() {  # after_press MARK
  awk -v mark="$1" '
       NR == FNR {
         if ($1 == "pelk-trace" && $2 == "wheel" && ($3 == mark || $3 == "command:ring")) { t[++m] = $4; what[m] = $3 }
         next
       }
       { press[++n] = $2 }
       END {
         j = 1
         for (i = 1; i <= n; i++) {
           end = i < n ? press[i + 1] : 1e300
           while (j <= m && t[j] < press[i]) j++
           k = j
           if (mark == "drawn") { while (k <= m && t[k] < end && what[k] != "command:ring") k++ }
           while (k <= m && t[k] < end && what[k] != mark) k++
           if (k <= m && t[k] < end) printf "%.3f\n", (t[k] - press[i]) / 1000
           else print "none"
         }
       }' "$TRACE" "$work/times.txt"
}
cp "$TRACE" "$art/program.txt"
cp "$work/times.txt" "$art/presses.txt"
after_press drawn >"$work/drawn.txt"
after_press shown >"$work/shown.txt"
undrawn=$(grep -c none "$work/drawn.txt")
read -r reads wrong <<<"$(awk '{ r += $3; x += $4 } END { print r + 0, x + 0 }' "$work/times.txt")"

echo "hot key, $presses presses over two projects in turn (first summon: $first_ms ms to drawn)"
awk '{ print $1 }' "$work/times.txt" | stats "  to the wheel mapped (reference)"
grep -v none "$work/drawn.txt" | stats "  to the wheel painted with its ring ($((presses - undrawn)) drew, $undrawn did not before the next press)"
grep -v none "$work/shown.txt" | stats "  to the hold lifted"
echo "  reads of the screen from the map for 250 ms: $reads, of them showing the other project's ring: $wrong"
# Without a compositor each showing reads the desktop beneath first (before
# the map, so within the time to the wheel mapped).
grep -o '^pelk-trace wheel beneath:[0-9]*' "$TRACE" | cut -d: -f2 | awk '{ printf "%.3f\n", $1 / 1000 }' |
  stats "  reading the desktop beneath the wheel, before its map"
