#!/usr/bin/env bash
# Ctrl+C ends tk318ctl monitor cleanly: exit 0, soon, nothing on stderr.
set -uo pipefail
ctl=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT

"$ctl" --emulate monitor 2>"$err" &
pid=$!
sleep 0.3  # let it open the reader and wait in a read
kill -INT "$pid"
for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
done
if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    echo "monitor still running 1 s after SIGINT"
    exit 1
fi
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "monitor ended with $status after SIGINT"; exit 1; }
[ ! -s "$err" ] || { echo "monitor wrote to stderr:"; cat "$err"; exit 1; }
