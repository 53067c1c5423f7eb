#!/usr/bin/env bash
# scripts/start-window.sh, the part of scripts/run.sh that starts the window, on the real window
# offscreen: however the window ends (closed, or the script sent SIGTERM as timeout does, SIGINT
# as Ctrl+C does, or SIGHUP as a closed terminal does), the script ends, the window is not left
# running and the private runtime folder (0700, the window's XDG_RUNTIME_DIR) is gone. With a
# runtime folder set, the script becomes the window.
# Usage: start-window.sh START_WINDOW_SCRIPT TK318_CONFIG
set -uo pipefail
start=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Cross-compiled, the window runs through the build's emulator.
printf '#!/bin/sh\nexec %s %q "$@"\n' "${TK318_EMULATOR:-}" "$(realpath "$2")" >"$work/tk318-config"
chmod 755 "$work/tk318-config"
mkdir "$work/tmp"
export QT_QPA_PLATFORM=offscreen
# Job control, so that the script started in the background takes SIGINT, as from a terminal.
set -m
failed=0
fail() { echo "FAIL $*"; failed=1; }

source "$(dirname "$0")/../wait-for.sh"
has_ended() { ! kill -0 "$1" 2>/dev/null; }
# The script's child, the window, into $window.
window_started() {
    window=$(ps -o pid= --ppid "$script" | tr -d ' ')
    [ -n "$window" ]
}

# how the window ends|the signal|sent to (script or window)
cases=(
    "closed|TERM|window"
    "timeout|TERM|script"
    "Ctrl+C|INT|script"
    "hang-up|HUP|script"
)
for case in "${cases[@]}"; do
    IFS='|' read -r how signal target <<<"$case"
    env -u XDG_RUNTIME_DIR TMPDIR="$work/tmp" "$start" "$work/tk318-config" &
    script=$!
    window=
    wait_for 100 window_started ||
        { fail "$how: no window started"; kill -KILL "$script"; wait "$script"; continue; }
    runtime=$(tr '\0' '\n' <"/proc/$window/environ" | sed -n 's/^XDG_RUNTIME_DIR=//p')
    case $runtime in
    "$work"/tmp/tk318-config-runtime.*) ;;
    *) fail "$how: the window's XDG_RUNTIME_DIR is '$runtime', not a folder of its own" ;;
    esac
    [ "$(stat -c %a "$runtime" 2>/dev/null)" = 700 ] || fail "$how: $runtime is not mode 0700"
    if [ "$target" = window ]; then kill "-$signal" "$window"; else kill "-$signal" "$script"; fi
    wait_for 100 has_ended "$script" || fail "$how: the script still runs 10 s after SIG$signal"
    wait_for 20 has_ended "$window" || fail "$how: the window outlived the script"
    kill -KILL "$script" "$window" 2>/dev/null
    wait "$script"
    left=$(ls "$work/tmp")
    [ -z "$left" ] || fail "$how: left behind: $left"
    rm -rf "${work:?}"/tmp/*
done

# In a desktop session: no folder made, and the script becomes the window itself (by way of the
# emulator, when cross-compiled), which SIGTERM ends.
mkdir -m 700 "$work/session"
XDG_RUNTIME_DIR=$work/session TMPDIR="$work/tmp" "$start" "$work/tk318-config" &
script=$!
became_window() { ! grep -qxE 'bash|start-window.sh' "/proc/$script/comm"; }
wait_for 100 became_window || fail "with a runtime folder set, the script did not become the window"
kill -TERM "$script"
wait "$script"
status=$?
[ "$status" -eq 143 ] || fail "with a runtime folder set, the window ended with $status on SIGTERM"
[ -z "$(ls "$work/tmp")" ] || fail "with a runtime folder set, a folder was made: $(ls "$work/tmp")"
exit $failed
