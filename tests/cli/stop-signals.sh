#!/usr/bin/env bash
# The stop signals on the real binary: Ctrl+C ends monitor cleanly with 0; SIGINT and SIGTERM
# end a set that waits for an answer at once with 130 or 143, printing no document; SIGTERM
# ends watch with 0 once its reader in progress has timed out, its line printed, and a second
# Ctrl+C ends it at once. A stop while watch's or monitor's output waits on a full pipe loses
# no line.
set -uo pipefail
# Cross-compiled, the program runs through the build's emulator.
read -ra ctl <<<"${TK318_EMULATOR:-}"
ctl+=("$1")
err=$(mktemp)
out=$(mktemp)
trap 'rm -f "$err" "$out"' EXIT
readonly STARTED="tk318ctl: monitoring emulated:0; Ctrl+C ends"

source "$(dirname "$0")/../wait-for.sh"
source "$(dirname "$0")/stop-and-expect.sh"
is_monitoring() { grep -qx "$STARTED" "$err"; }

"${ctl[@]}" --emulate monitor 2>"$err" &
pid=$!
wait_for 100 is_monitoring || { echo "monitor did not start:"; cat "$err"; kill -KILL "$pid"; exit 1; }
stop_and_expect INT 0 monitor
[ "$(cat "$err")" = "$STARTED" ] || { echo "monitor wrote to stderr:"; cat "$err"; exit 1; }

for stop in INT:130 TERM:143; do
    "${ctl[@]}" --emulate --emulate-answer silent --json set --timeout 60 >"$out" 2>"$err" &
    pid=$!
    sleep 0.5
    stop_and_expect "${stop%:*}" "${stop#*:}" "set"
    [ ! -s "$out" ] || { echo "set printed after SIG${stop%:*}:"; cat "$out"; exit 1; }
done

readonly WATCHING="tk318ctl: watching for readers; Ctrl+C ends"
is_watching() { grep -qx "$WATCHING" "$err"; }
# Starts watch on a silent reader that it waits for up to $1 seconds, and returns once that
# wait has begun: it begins just after the line, and a stop before it finds no reader in
# progress.
start_watch() {
    "${ctl[@]}" --emulate --emulate-answer silent watch --timeout "$1" >"$out" 2>"$err" &
    pid=$!
    wait_for 100 is_watching || { echo "watch did not start:"; cat "$err"; kill -KILL "$pid"; exit 1; }
    sleep 0.2
}

start_watch 0.5
stop_and_expect TERM 0 watch
grep -Eq '  emulated:0  EMU0  failed: no answer within 0.5 s$' "$out" ||
    { echo "watch did not finish its reader before it stopped:"; cat "$out" "$err"; exit 1; }

# A second Ctrl+C does not wait for the reader in progress.
start_watch 60
kill -INT "$pid"
sleep 0.5
has_ended && { echo "watch did not wait for its reader after the first SIGINT"; exit 1; }
stop_and_expect INT 130 "watch after a second SIGINT"

# A stop while the output waits on a full pipe loses no line: the write is not cut short, and
# the program ends as a stop ends it once its reader drains the pipe.
work=$(mktemp -d)
trap 'rm -f "$err" "$out"; rm -rf "$work"' EXIT
mkfifo "$work/pipe"
# Whether a thread of process $1 is blocked in system call $2.
in_syscall() {
    local task syscall
    for task in /proc/"$1"/task/*; do
        read -r syscall _ <"$task/syscall" 2>/dev/null && [ "$syscall" = "$2" ] && return 0
    done
    return 1
}
readonly WRITE_SYSCALL=1 # x86-64's; elsewhere the test waits its 10 s and then stops
# stream the pipe is on|what is run|the lines written to it
for test in "1|--emulate 3 watch|  emulated:0  EMU0  acknowledged
  emulated:1  EMU1  acknowledged
  emulated:2  EMU2  acknowledged" \
    "2|--emulate monitor|tk318ctl: monitoring emulated:0; Ctrl+C ends"; do
    IFS='|' read -r stream args _ <<<"$test"
    want=${test##*|}
    # The read end stays open for the drain below; the write end, filled, becomes the stream.
    # shellcheck disable=SC2094 # one pipe, opened at both ends on purpose
    exec 6<>"$work/pipe" 7<"$work/pipe" 8>"$work/pipe" 6<&-
    dd if=/dev/zero of=/dev/fd/8 bs=4096 oflag=nonblock status=none 2>/dev/null
    if [ "$stream" = 1 ]; then
        # shellcheck disable=SC2086 # the arguments are split on purpose
        "${ctl[@]}" $args >&8 2>"$err" &
    else
        # shellcheck disable=SC2086
        "${ctl[@]}" $args 2>&8 >"$out" &
    fi
    pid=$!
    exec 8>&-
    wait_for 100 in_syscall "$pid" "$WRITE_SYSCALL"
    kill -TERM "$pid"
    sleep 0.2
    # The lines, without the filling and (watch) their times.
    got=$(timeout 10 cat <&7 | tr -d '\0' | sed -E 's/^[0-9: .-]+(  emulated)/\1/' | sort)
    exec 7<&-
    wait "$pid"
    status=$?
    if [ "$status" -ne 0 ] || [ "$got" != "$want" ]; then
        echo "tk318ctl $args, stopped while its output was full: exit $status, wrote:"
        echo "$got"
        exit 1
    fi
done
