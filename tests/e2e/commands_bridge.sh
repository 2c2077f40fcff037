#!/usr/bin/env bash
# The pages' commands through the real bridge: the page in the `wheel` window
# of the GTK shell, set up as the program is, sends wheel_state, ring and
# menu_state and gets the same bytes as the headless shell answers for the
# same home; argument errors and raw bytes come back as the bare rejection
# text; an unknown name is answered by the shell.
#   commands_bridge.sh PATH-TO-PELK_SHELL_PROBE PATH-TO-PELK_HEADLESS_CALL
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
start_desktop "$0" "$@"
probe="$1"
headless="$2"

# A recent project, so the panel's record carries one.
mkdir -p "$HOME/src/shop"
echo '{}' >"$HOME/src/shop/package.json"
mkdir -p "$HOME/.pelk"
printf '{\n  "recents": [\n    "%s"\n  ],\n  "hotkey": "Ctrl+Alt+Space"\n}' "$HOME/src/shop" >"$HOME/.pelk/windows.json"

calls=(
  wheel_state '{"ring":"jobs"}'
  wheel_state '{}'
  ring '{"kind":"git"}'
  ring '{"kind":{"agents":null}}'
  ring '{"kind":"jobs"}'
  menu_state '{}'
  served_ring '{"id":"nope"}'
  ring '{"kind":"Jobs"}'
)
steps=()
for ((i = 0; i < ${#calls[@]}; i += 2)); do steps+=("call=wheel|${calls[i]}|args: ${calls[i + 1]}"); done
steps+=("call=wheel|ring|bytes: [255, 0, 123]" "call=wheel|Ring|args: {}")

PELK_PROBE_APP=1 timeout 60 "$probe" "${steps[@]}" >"$work/real.txt" 2>"$work/real.err"
"$headless" "${calls[@]}" >"$work/headless.txt" 2>"$work/headless.err"

real_line() { sed -n "${1}p" "$work/real.txt"; }
headless_line() { sed -n "${1}p" "$work/headless.txt"; }
n=$((${#calls[@]} / 2))
check "every call was answered" test "$(grep -c '^answer wheel ' "$work/real.txt")" -eq $((n + 2))
for ((k = 1; k <= n; k++)); do
  name="$(cut -d' ' -f3 <<<"$(headless_line $k)")"
  check "call $k ($name): the real bridge gives the headless bytes" equals "$(real_line $k)" "$(headless_line $k)"
done
check "the panel lists the recent project" grep -q '"recents":\["'"$HOME"'/src/shop"\]' "$work/real.txt"
check "the git ring has its eight slices" test "$(real_line 3 | grep -o '"subtitle"' | wc -l)" -eq 8
check "a bad id is rejected with the bare reason" equals "$(real_line 7)" \
  'answer wheel served_ring {"ok":false,"error":"invalid args `id` for command `served_ring`: UUID parsing failed: invalid length: expected 32, 36, 38 or 45 characters, found 4"}'
check "raw bytes are refused for the key" equals "$(real_line $((n + 1)))" \
  'answer wheel ring {"ok":false,"error":"invalid args `kind` for command `ring`: command ring expected a value for key kind but the IPC call used a bytes payload"}'
check "an unknown name is answered by the shell" equals "$(real_line $((n + 2)))" \
  'answer wheel Ring {"ok":false,"error":"Command Ring not found"}'
check "no GTK complaints" no_gtk_complaints "$work/real.err"

# ---- start at sign-in: the XDG autostart entry ------------------------------------
entry="$HOME/.config/autostart/pelk.desktop"
PELK_PROBE_APP=1 timeout 60 "$probe" 'call=menu|set_autostart|args: {"on":true}' 'call=menu|menu_state|args: {}' \
  >"$work/on.txt" 2>/dev/null
check "set_autostart on answers null" grep -qxF 'answer menu set_autostart {"ok":true,"value":null}' "$work/on.txt"
check "and writes the entry" grep -qx "Exec=$probe" "$entry"
check "which the next menu_state reads" grep -q '"autostart":true}}$' "$work/on.txt"
PELK_PROBE_APP=1 timeout 60 "$probe" 'call=menu|set_autostart|args: {"on":false}' >"$work/off.txt" 2>/dev/null
check "set_autostart off removes it" test ! -e "$entry"
rmdir "$HOME/.config/autostart" && echo "not a folder" >"$HOME/.config/autostart"
PELK_PROBE_APP=1 timeout 60 "$probe" 'call=menu|set_autostart|args: {"on":true}' >"$work/refused.txt" 2>/dev/null
check "a failure reaches the page as the facility's text" \
  grep -qF "answer menu set_autostart {\"ok\":false,\"error\":\"couldn't write $entry: " "$work/refused.txt"
finish
