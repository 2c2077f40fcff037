#!/usr/bin/env bash
# The desktop operations of the GTK shell against a real X server: the
# clipboard read with its deadline (small, large and absent texts, and our own
# text while we own it), the clipboard write, the foreground window's title
# (whatever the type of its property), program and frame, screenshots clipped
# to the screen, the cursor and its monitor, the hot key after a release it
# never saw, and a page window created at run time (the viewer).
#   desktop_operations.sh PATH-TO-PELK_SHELL_PROBE
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
start_desktop "$0" "$@"
probe="$1"

field() {  # field JSON-LINE KEY: the value of a top-level key, as JSON
  python3 -c 'import json,sys; print(json.dumps(json.loads(sys.argv[1].split(" ",1)[1])[sys.argv[2]], ensure_ascii=False))' "$1" "$2"
}

# ---- clipboard: read --------------------------------------------------------
out="$("$probe" clipboard-read)"
check "no clipboard owner: no text" test "$(field "$out" text)" = null
check "no clipboard owner: answered at once" test "$(field "$out" ms)" -lt 100

# xclip stays in the foreground (-quiet): left to itself it serves the
# selection from a child of its own, which the kill below would not end.
printf 'h\xc3\xa9llo w\xc3\xb6rld\0after the NUL' | xclip -quiet -selection clipboard -t UTF8_STRING >/dev/null 2>&1 &
xclip_pid=$!
wait_for 30 selection_owned CLIPBOARD
out="$("$probe" clipboard-read)"
check "UTF-8 text is read up to its first NUL" test "$(field "$out" text)" = '"héllo wörld"'
kill $xclip_pid 2>/dev/null; wait $xclip_pid 2>/dev/null
wait_for 30 eval '! selection_owned CLIPBOARD'

# 400 kB goes in one piece; 3 MB is more than one request, so it comes in
# chunks (INCR).
for blocks in 25600 196608; do
  python3 -c 'import sys; sys.stdout.write("0123456789abcdef" * int(sys.argv[1]) + "END")' $blocks >"$work/big.txt"
  xclip -quiet -selection clipboard -t UTF8_STRING -i "$work/big.txt" >/dev/null 2>&1 &
  xclip_pid=$!
  wait_for 30 selection_owned CLIPBOARD
  # The read gives up after its deadline (an owner starved by a busy machine
  # may miss it every time for a while): read again until something comes,
  # for a minute at most; each read is nothing or the whole text.
  lens="" end=$((SECONDS + 60))
  while ((SECONDS < end)); do
    out="$("$probe" clipboard-read)"
    len="$(python3 -c 'import json,sys; t=json.loads(sys.stdin.read().split(" ",1)[1])["text"]; print(-1 if t is None else len(t) if t.endswith("END") else -len(t) - 2)' <<<"$out")"
    lens+=" $len"
    ((len == -1)) || break
  done
  whole_or_nothing() { [[ "$lens " =~ ^(\ -1)*\ $((blocks * 16 + 3))\ $ ]] || { echo "     read lengths:$lens"; return 1; }; }
  check "a text of $((blocks * 16 + 3)) bytes arrives whole" whole_or_nothing
  kill $xclip_pid 2>/dev/null; wait $xclip_pid 2>/dev/null
  wait_for 30 eval '! selection_owned CLIPBOARD'
done

# ---- clipboard: write, and reading our own text ------------------------------
# The writer holds the clipboard for a minute at most: it is ended once read.
"$probe" "clipboard-write=copied ✓ /tmp/a b" wait=60000 >"$work/writer.txt" &
writer=$!
wait_for 30 grep -q '^written ok' "$work/writer.txt"
check "another program reads what we wrote" test "$(xclip -o -selection clipboard)" = "copied ✓ /tmp/a b"
kill $writer 2>/dev/null; wait $writer 2>/dev/null
wait_for 30 eval '! selection_owned CLIPBOARD'
out="$("$probe" "clipboard-write=ours" clipboard-read | grep '^clipboard')"
check "while we own the clipboard, our own text is read" test "$(field "$out" text)" = '"ours"'
check "and without waiting for ourselves" test "$(field "$out" ms)" -lt 100

# ---- foreground window --------------------------------------------------------
xlogo -geometry 300x200+150+120 &
logo=$!
wait_for 30 xdotool search --sync --class xlogo >/dev/null
w="$(xdotool search --class xlogo | head -1)"
xdotool windowactivate --sync "$w" 2>/dev/null
wait_for 30 output_is "$w" xdotool getactivewindow
wait_for 30 eval 'xprop -id "$w" _NET_FRAME_EXTENTS | grep -q "= "'
out="$("$probe" foreground)"
read -r cx cy cw ch <<<"$(window_geometry "$w")"
read -r l r t b <<<"$(xprop -id "$w" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
check "the foreground window's title" test "$(field "$out" title)" = '"xlogo"'
check "its program file, from the X server" test "$(field "$out" exe)" = '"/usr/bin/xlogo"'
check "its frame rectangle" test "$(field "$out" rect)" = "[$((cx - l)), $((cy - t)), $((cw + l + r)), $((ch + t + b))]"
# The title whatever type its property has. Each row: _NET_WM_NAME and
# WM_NAME, each as xprop's format (8u UTF8_STRING, 8s STRING, 8t compound
# text for what Latin-1 cannot hold) and bytes, or "-" for absent; the title.
title_as() {  # title_as PROPERTY FORMAT BYTES
  if [[ $2 == - ]]; then
    xprop -id "$w" -remove "$1"
  else
    LC_ALL=C.UTF-8 xprop -id "$w" -f "$1" "$2" -set "$1" "$(printf '%b' "$3")"
  fi
}
while IFS='|' read -r net_format net_bytes wm_format wm_bytes want what; do
  title_as _NET_WM_NAME "$net_format" "$net_bytes" && title_as WM_NAME "$wm_format" "$wm_bytes"
  out="$("$probe" foreground)"
  check "title: $what" equals "$(field "$out" title)" "\"$want\""
done <<'ROWS'
8u|h\xc3\xa9llo \xe2\x9c\x93|8s|xlogo|héllo ✓|UTF8_STRING
8s|caf\xe9 no\xebl|8s|xlogo|café noël|STRING as xdotool writes it, Latin-1
8t|Ελληνικά 日本語|8s|xlogo|Ελληνικά 日本語|compound text
8s||8s|\xe9t\xe9|été|an empty _NET_WM_NAME gives WM_NAME's
-||8t|日本語|日本語|no _NET_WM_NAME: WM_NAME in compound text
ROWS
kill $logo; wait $logo 2>/dev/null
wait_for 30 eval '! xdotool search --class xlogo >/dev/null 2>&1'

# ---- screenshots ------------------------------------------------------------------
out="$("$probe" "screenshot=-10,-20,100,100,$work/corner.png" "screenshot=1270,790,50,50,$work/edge.png" \
        "screenshot=1280,0,10,10,$work/outside.png" "screenshot=5,5,0,10,$work/empty.png")"
check "a region over the corner is clipped" test "$(identify -format '%wx%h' "$work/corner.png")" = 90x80
check "a region over the far edge is clipped" test "$(identify -format '%wx%h' "$work/edge.png")" = 10x10
check "a region outside the screen is refused" grep -q '^screenshot the region is outside the screen' <<<"$out"
check "an empty region is refused" test "$(grep -c '^screenshot the region' <<<"$out")" -eq 2
check "the pixels are the screen's" test "$(convert "$work/corner.png" -format '%[hex:p{40,40}]' info:)" = 30343C

# ---- cursor and monitor --------------------------------------------------------------
pointer_to 321 234
out="$("$probe" cursor)"
check "cursor, monitor and work area" grep -Eq '^cursor 321,234 monitor 1280x800 work 0,[0-9]+,1280,[0-9]+ scale 1$' <<<"$out"

# ---- the hot key after a release it never saw ----------------------------------------
# A press, then the keyboard grab it activated ends (as another client's grab
# would take it) and the key is let go elsewhere; once told the key is up,
# the grab takes the next press.
out="$("$probe" hotkey-lost-release)"
check "a release that went elsewhere leaves no dead hot key" equals "$out" "presses 2"
# The key let go while the UI thread is busy, and found up by a read of the
# key state before the release event is handled: that event still tells when
# the press ended (without it the release watcher waits a second for it).
out="$("$probe" hotkey-release-after-key-up)"
check "a release handled after the key was found up still ends the press" equals "$out" "release seen"

# ---- a page window made at run time ---------------------------------------------------
label=viewer-0123456789abcdef0123456789abcdef
# The probe keeps the viewer for up to a minute: the window is closed before.
PELK_TRACE_PAGES=1 "$probe" "viewer=$label,viewer.html?kind=log&arg=abc" wait=60000 >"$work/viewer.txt" 2>&1 &
viewer_probe=$!
check "a viewer window opens" wait_for 30 eval "xdotool search --name 'pelk · log' >/dev/null"
v="$(xdotool search --name 'pelk · log' | head -1)"
check "its page asks for its text" wait_for 30 grep -q "^pelk-trace $label command:viewer_text" "$work/viewer.txt"
check "and is painted" wait_for 30 grep -q "^pelk-trace $label painted" "$work/viewer.txt"
viewer_size() { window_geometry "$v" | awk '{ print $3 "x" $4 }'; }
check "the viewer is 860 x 620" wait_for 30 output_is 860x620 viewer_size
read -r x y w h <<<"$(window_geometry "$v")"
viewer_ground() {
  import -window root -crop "20x20+$((x + w - 30))+$((y + h - 30))" +repage "$work/viewer.png"
  convert "$work/viewer.png" -format '%[hex:p{5,5}]' info:
}
check "its inline style applies under the policy's nonce" wait_for 30 output_is 1D1730 viewer_ground
xdotool windowactivate --sync "$v" key alt+F4 2>/dev/null  # the window manager's close
check "closing the viewer destroys it" wait_for 30 eval "! xdotool search --name 'pelk · log' >/dev/null 2>&1"
kill $viewer_probe 2>/dev/null; wait $viewer_probe 2>/dev/null
check "no GTK complaints from the viewer" no_gtk_complaints "$work/viewer.txt"

finish
