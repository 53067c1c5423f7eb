#!/usr/bin/env bash
# Runs a command with an accessibility bus of its own, as a desktop session has one: a private
# D-Bus session bus, and AT-SPI's bus launcher on it, which starts the accessibility bus and its
# registry. Qt's programs then always serve the bus (QT_LINUX_ACCESSIBILITY_ALWAYS_ON), and
# TK318_A11Y_BUS=1 tells the command that the bus is there. Without dbus-daemon, the launcher or
# Debian's python3 with pyatspi, the command runs without it (TK318_A11Y_BUS unset).
set -euo pipefail

launcher=/usr/libexec/at-spi-bus-launcher
if ! command -v dbus-daemon dbus-send >/dev/null || [ ! -x "$launcher" ] ||
    ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    exec "$@"
fi
runtime=$(mktemp -d)
bus_pid=""
launcher_pid=""
cleanup() {
    [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null && wait "$launcher_pid" 2>/dev/null
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT
chmod 0700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
read -r address bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 |
    paste -sd ' ')
export DBUS_SESSION_BUS_ADDRESS=$address
"$launcher" --launch-immediately 2>/dev/null &
launcher_pid=$!
# The launcher names itself on the session bus once the accessibility bus runs.
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1 && break
    sleep 0.1
done
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 TK318_A11Y_BUS=1 "$@"
