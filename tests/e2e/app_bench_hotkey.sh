#!/usr/bin/env bash
# Times the hot key in the real program: from the key press (sent with XTest)
# to the wheel window being mapped, and to the first frame in which the wheel
# page has drawn the ring (its page trace's "drawn" mark, two animation frames
# after the ring was drawn), over many presses with a terminal in front whose
# title names a project with a .pelk.yml (so every press captures, discovers
# the project, makes it current and the page fetches its slices). Prints every
# figure's median and 95th percentile in milliseconds. It reports; it never
# fails on time.
#   app_bench_hotkey.sh PATH-TO-PELK [PRESSES]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ "${PELK_IN_DESKTOP:-}" != 1 ]]; then exec "$here/desktop.sh" "$0" "$@"; fi
pelk="$1"
presses="${2:-100}"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT

# The timer (maptime.c) presses the hot key and waits for the wheel's window.
cc -O2 -o "$work/maptime" "$here/maptime.c" -lX11 -lXtst || { echo "cannot build the timer"; exit 1; }

project="$HOME/work/shop"
mkdir -p "$project/src/components" "$project/.git"
echo '{}' >"$project/package.json"
: >"$project/src/components/cart.tsx"
cat >"$project/.pelk.yml" <<'YML'
wheel:
  - { name: build, icon: hammer, run: "true" }
  - { name: test, icon: flask, run: "true" }
  - { name: lint, icon: sparkles, run: "true" }
  - { name: serve, icon: rocket, run: "true" }
  - { name: deploy, icon: cloud, run: "true" }
  - { name: notes, icon: book, run: "true" }
YML

PELK_TRACE_PAGES=1 "$pelk" >"$work/pelk.out" 2>&1 &
for _ in $(seq 200); do xdotool search --class '^pelk$' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1
wheel=""
for w in $(xdotool search --class '^pelk$' 2>/dev/null); do
  xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q '"wheel"' && wheel="$w"
done
title="$project/src/components/cart.tsx - vim"
if command -v xterm >/dev/null; then xterm -T "$title" -e sleep 3600 & else xmessage -title "$title" "$title" & fi
term_pid=$!
term=""
for _ in $(seq 100); do term="$(xdotool search --name 'cart\.tsx - vim$' 2>/dev/null | head -1)"; [[ -n "$term" ]] && break; sleep 0.1; done
[[ -n "$wheel" && -n "$term" ]] || { echo "no wheel window or no terminal"; exit 1; }
xdotool windowactivate --sync "$term" mousemove 640 400
sleep 0.5

# The first press also loads the page's first paint: report it apart.
"$work/maptime" 1 "$wheel" "$term" >"$work/first.txt" || exit 1
"$work/maptime" "$presses" "$wheel" "$term" 250 >"$work/times.txt" || exit 1
grep -qF "\"$project\"" "$HOME/.pelk/windows.json" || echo "warning: the project was not made current"

sort -n "$work/times.txt" | awk -v first="$(cat "$work/first.txt")" '
  { t[NR] = $1 }
  END {
    n = NR
    med = (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
    i95 = int(0.95 * n + 0.999999); if (i95 < 1) i95 = 1
    printf "hot key to wheel mapped, %d presses: median %.2f ms, p95 %.2f ms, min %.2f ms, max %.2f ms (first press %.2f ms)\n",
           n, med, t[i95], t[1], t[n], first
  }'

# Each press paired with the first "drawn" mark of the wheel after it.
awk 'NR == FNR { if ($1 == "pelk-trace" && $2 == "wheel" && $3 == "drawn") drawn[++m] = $4; next }
     { press[++n] = $2 }
     END {
       j = 1
       for (i = 1; i <= n; i++) {
         while (j <= m && drawn[j] < press[i]) j++
         if (j <= m && (i == n || drawn[j] < press[i + 1])) printf "%.3f\n", (drawn[j] - press[i]) / 1000
       }
     }' "$work/pelk.out" "$work/times.txt" | sort -n >"$work/drawn.txt"
awk -v presses="$presses" '
  { t[NR] = $1 }
  END {
    n = NR
    if (n == 0) { print "hot key to the painted wheel: no drawn ring seen"; exit }
    med = (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
    i95 = int(0.95 * n + 0.999999); if (i95 < 1) i95 = 1
    printf "hot key to the wheel painted with its ring, %d of %d presses: median %.2f ms, p95 %.2f ms, min %.2f ms, max %.2f ms\n",
           n, presses, med, t[i95], t[1], t[n]
  }' "$work/drawn.txt"
