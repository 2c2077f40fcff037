#!/usr/bin/env bash
# The real program on a plain Linux desktop: a terminal job opens a real
# terminal of the table (xterm here) whose login shell resets PATH, and its
# agent, installed only in ~/.local/bin, still runs; "edit wheel" without a
# code editor opens the file with the desktop's default application
# (xdg-open, a stand-in that records what it was given) and, when that
# fails, the user is told where the file is.
#   linux_road.sh PATH-TO-PELK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
start_desktop "$0" "$@"
pelk="$1"
rm -rf "$(dirname "$pelk")/e2e-artifacts/linux_road" && mkdir -p "$(dirname "$pelk")/e2e-artifacts/linux_road"

project="$HOME/work/shop"
mkdir -p "$HOME/.local/bin" "$HOME/.pelk"
# The agent exists in a tool-path folder alone; the login profiles reset PATH
# (as Debian's /etc/profile does too).
cat >"$HOME/.local/bin/only-here" <<'AGENT'
#!/bin/sh
printf '%s\n' "$1" >"$PELK_PROJECT/agent.txt"
AGENT
chmod +x "$HOME/.local/bin/only-here"
printf 'PATH=/usr/bin:/bin\nexport PATH\n' | tee "$HOME/.bash_profile" >"$HOME/.profile"
printf 'termy:\n  command: only-here "$PELK_PROMPT"\n  mode: terminal\n' >"$HOME/.pelk/agents.yml"
# The desktop's default application: records its argument, ends with the
# code in ~/opener-code.
cat >"$HOME/.local/bin/xdg-open" <<'OPENER'
#!/bin/sh
printf '%s\n' "$@" >>"$HOME/opened.txt"
exit "$(cat "$HOME/opener-code")"
OPENER
chmod +x "$HOME/.local/bin/xdg-open"
echo 0 >"$HOME/opener-code"
git_project "$project" <<'YML'
wheel:
- name: ask termy
  agent: termy
  run: hello from the wheel
- name: edit it
  agent: pelk
  run: edit-wheel
YML

start_road linux_road "$pelk" "$project"
check "no code editor on this desktop" eval '! command -v cursor code windsurf zed >/dev/null'

# ---- a terminal job ---------------------------------------------------------
pointer_to 640 420
check "the hot key shows the project's wheel" summon_wheel
wheel_key 1
terminal_up() { xdotool search --name '^Pelk · shop$' >/dev/null 2>&1; }
check "a terminal titled with the project opens" wait_for 60 terminal_up
check "its agent, found only on the tool path, runs after the profile" wait_for 60 exists "$project/agent.txt"
check "with the prompt" wait_for 30 output_is "hello from the wheel" cat "$project/agent.txt"
if terminal_up; then
  import -window root "$art/terminal.png" 2>/dev/null
  xdotool search --name '^Pelk · shop$' windowkill 2>/dev/null
fi

# ---- edit wheel, opened by the desktop's default application ---------------
check "the hot key again" summon_wheel
wheel_key 2
check "edit wheel opens the file with xdg-open" wait_for 30 exists "$HOME/opened.txt"
check "the file itself, not its folder" wait_for 30 output_is "$project/.pelk.yml" cat "$HOME/opened.txt"

# ---- the default application fails: the user is told where the file is -----
echo 4 >"$HOME/opener-code"
rm -f "$HOME/opened.txt"
check "the hot key once more" summon_wheel
wheel_key 2
check "xdg-open is tried" wait_for 30 exists "$HOME/opened.txt"
check "a notification says it couldn't be opened" wait_for 30 notified "$notes" "couldn't open .pelk.yml"
check "and names the file" grep -qF "string \"$project/.pelk.yml\"" "$notes"
told() { grep -cF "string \"couldn't open .pelk.yml\"" "$notes"; }
check "the file that opened was told of nothing (one notice in all)" equals "$(told)" 1

end_road
