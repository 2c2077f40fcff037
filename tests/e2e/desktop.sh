#!/usr/bin/env bash
# Runs a command inside the desktop tests' throw-away desktop (start_desktop in
# lib.sh: D-Bus, Xvfb, openbox, the tray, PELK_COMPOSITOR=picom), for scripts
# that do not start it themselves (the benchmarks).
#   desktop.sh COMMAND [ARGS...]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
start_desktop "$0" "$@"
"$@"
