#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb, a screen of 1024 lines) with Qt's xcb
# platform, for what only a real window system shows; a program of a cross build through the
# build's emulator (TK318_EMULATOR). Exits 77, which CTest counts as skipped, when Xvfb is not
# installed.
set -euo pipefail

if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed: skipped"
    exit 77
fi
read -ra emulator <<<"${TK318_EMULATOR:-}"
display_file=$(mktemp)
# The server writes its display number to fd 3 once it takes connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start"; exit 1; }
    sleep 0.1
done
[ -s "$display_file" ] || { echo "Xvfb did not start"; exit 1; }
# Without a session bus, libdbus would try to start one for the new display (and leak doing so).
# Nor is there a desktop portal to ask: Qt 6.8 would ask it all the same, over the missing bus,
# and its watcher of that call outlives the program (LeakSanitizer: QGenericUnixServices).
DISPLAY=":$(cat "$display_file")" QT_QPA_PLATFORM=xcb QT_NO_XDG_DESKTOP_PORTAL=1 \
    DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=$display_file.no-bus}" \
    "${emulator[@]}" "$@"
