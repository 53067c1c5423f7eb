#!/usr/bin/env bash
# Starts the window: start-window.sh PROGRAM [ARGUMENTS...]. Outside a desktop session (as root,
# over ssh) no runtime directory is set and Qt says so on every start; a private one (mode 0700,
# as Qt wants), gone with the window, keeps that quiet. The window then runs as this script's
# child, so a SIGTERM, SIGINT or SIGHUP to the script is passed on to it: neither the window nor
# the folder outlives the script.
set -euo pipefail
program=$1
shift
if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
    exec "$program" "$@"
fi
XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tk318-config-runtime.XXXXXX")
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
window=
stopping=false
signalled=false
# A signal may come between starting the window and knowing its pid: then it is passed on below.
stop_window() {
    stopping=true
    signalled=true
    [ -z "$window" ] || kill -TERM "$window" 2>/dev/null || true
}
trap stop_window TERM INT HUP
# Started in the background so that the traps run while it is open; stdin stays the script's.
"$program" "$@" <&0 &
window=$!
if $stopping; then
    kill -TERM "$window" 2>/dev/null || true
fi
# A trapped signal cuts a wait short: wait again until the window has ended.
while :; do
    signalled=false
    status=0
    wait "$window" || status=$?
    $signalled || break
done
exit "$status"
