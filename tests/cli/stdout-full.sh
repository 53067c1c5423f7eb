#!/usr/bin/env bash
# Output that cannot be written, to a full disk or to a pipe whose reader has gone, ends the
# command with 5 and one line on stderr, whatever the parent did with SIGPIPE.
set -uo pipefail
# Cross-compiled, the program runs through the build's emulator.
read -ra ctl <<<"${TK318_EMULATOR:-}"
ctl+=("$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A pipe that no one reads: its read end is closed before tk318ctl starts, so that no write can
# come before it.
mkfifo "$work/pipe"
exec 3<>"$work/pipe" 4>"$work/pipe" 3<&-
failed=0
exec 5>/dev/full
# sink|descriptor of stdout|what strerror says
for sink in "full disk|5|No space left on device" "closed pipe|4|Broken pipe"; do
    IFS='|' read -r name fd reason <<<"$sink"
    for args in "--emulate list" "--emulate --json list" "--emulate set" "--emulate baud" \
        "--emulate baud 9600" "--help" "--version"; do
        # shellcheck disable=SC2086 # the arguments are split on purpose
        err=$(env --default-signal=PIPE "${ctl[@]}" $args 2>&1 >&"$fd")
        status=$?
        if [ "$status" -ne 5 ] || [ "$err" != "tk318ctl: writing the output failed: $reason" ]; then
            echo "tk318ctl $args to a $name: exit $status, stderr: $err"
            failed=1
        fi
    done
done
exit $failed
