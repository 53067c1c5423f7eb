#!/usr/bin/env bash
# Ctrl+C ends tk318ctl monitor cleanly: exit 0 within a second, nothing on stderr but the
# line that says it is monitoring.
set -uo pipefail
ctl=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
readonly STARTED="tk318ctl: monitoring emulated:0; Ctrl+C ends"

# Waits up to $1 tenths of a second for the condition in the remaining arguments.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
is_monitoring() { grep -qx "$STARTED" "$err"; }
has_ended() { ! kill -0 "$pid" 2>/dev/null; }

"$ctl" --emulate monitor 2>"$err" &
pid=$!
wait_for 100 is_monitoring || { echo "monitor did not start:"; cat "$err"; kill -KILL "$pid"; exit 1; }
kill -INT "$pid"
if ! wait_for 10 has_ended; then
    kill -KILL "$pid"
    echo "monitor still running 1 s after SIGINT"
    exit 1
fi
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "monitor ended with $status after SIGINT"; exit 1; }
[ "$(cat "$err")" = "$STARTED" ] || { echo "monitor wrote to stderr:"; cat "$err"; exit 1; }
