#!/usr/bin/env bash
# Runs a command inside a throw-away desktop: a private D-Bus session, Xvfb,
# openbox, trayer (a tray) and a temporary HOME. Notifications are answered by
# dunst, started by the bus when first asked. PELK_TRAY_ALIGN (left, center,
# right: the default) places the tray along the top edge. PELK_COMPOSITOR=picom
# runs the compositor picom, so see-through windows are see-through.
#   desktop.sh COMMAND [ARGS...]
set -euo pipefail
if [[ "${PELK_IN_DESKTOP:-}" != 1 ]]; then
  export PELK_IN_DESKTOP=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" "$@"
fi
export NO_AT_BRIDGE=1
export HOME="$(mktemp -d /tmp/pelk-e2e-home.XXXXXX)"
export XDG_RUNTIME_DIR="$(mktemp -d /tmp/pelk-e2e-run.XXXXXX)"
chmod 700 "$XDG_RUNTIME_DIR"
unset XDG_CONFIG_HOME XDG_DATA_HOME
cleanup() {
  kill $(jobs -p) 2>/dev/null || true
  rm -rf "$HOME" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
# The bus was started before the display: services it starts (dunst) need it.
dbus-update-activation-environment DISPLAY XAUTHORITY 2>/dev/null || true
openbox >/dev/null 2>&1 &
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
xsetroot -solid '#30343c'
trayer --edge top --align "${PELK_TRAY_ALIGN:-right}" --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
if [[ "${PELK_COMPOSITOR:-}" == picom ]]; then
  picom --config /dev/null --backend xrender >/dev/null 2>&1 &
  sleep 1  # it takes the compositor selection at once; give it a moment to paint
fi
sleep 0.5
"$@"
