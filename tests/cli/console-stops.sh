#!/usr/bin/env bash
# The stops of the Windows build, under wine, which hands a console program Ctrl+C as a console
# control event when its terminal sends SIGINT: Ctrl+C ends monitor cleanly with 0, ends a set
# that waits for an answer at once with 130, printing nothing, and ends watch with 0 once its
# reader in progress has timed out, its line printed; a second Ctrl+C ends watch at once, as
# Windows ends a console program that takes no Ctrl+C.
set -uo pipefail
read -ra ctl <<<"${TK318_EMULATOR:-}"
ctl+=("$1")
err=$(mktemp)
out=$(mktemp)
trap 'rm -f "$err" "$out"' EXIT
# STATUS_CONTROL_C_EXIT, as much of it as an exit status holds.
readonly ENDED_BY_CTRL_C=$((0xC000013A & 0xFF))

source "$(dirname "$0")/../wait-for.sh"
source "$(dirname "$0")/stop-and-expect.sh"
has_said() { tr -d '\r' <"$err" | grep -qx "$1"; }

# Starts tk318ctl with the arguments and waits for the line on stderr that says it has begun.
start() { # line arguments...
    local line=$1
    shift
    "${ctl[@]}" "$@" </dev/null >"$out" 2>"$err" &
    pid=$!
    wait_for 200 has_said "$line" || { echo "$* did not start:"; cat "$err"; kill -KILL "$pid"; exit 1; }
}

start "tk318ctl: monitoring emulated:0; Ctrl+C ends" --emulate monitor
stop_and_expect INT 0 monitor

"${ctl[@]}" --emulate --emulate-answer silent --json set --timeout 60 </dev/null >"$out" 2>"$err" &
pid=$!
sleep 2
stop_and_expect INT 130 set
[ ! -s "$out" ] || { echo "set printed after Ctrl+C:"; cat "$out"; exit 1; }

readonly WATCHING="tk318ctl: watching for readers; Ctrl+C ends"
# The reader's wait begins just after the line: a stop before it finds no reader in progress.
start "$WATCHING" --emulate --emulate-answer silent watch --timeout 1
sleep 0.3
stop_and_expect INT 0 watch
tr -d '\r' <"$out" | grep -Eq '  emulated:0  EMU0  failed: no answer within 1 s$' ||
    { echo "watch did not finish its reader before it stopped:"; cat "$out" "$err"; exit 1; }

start "$WATCHING" --emulate --emulate-answer silent watch --timeout 60
kill -INT "$pid"
sleep 1
has_ended && { echo "watch did not wait for its reader after the first Ctrl+C"; exit 1; }
stop_and_expect INT "$ENDED_BY_CTRL_C" "watch after a second Ctrl+C"
