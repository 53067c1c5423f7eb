#!/usr/bin/env bash
# Output that cannot be written ends the command with 5 and one line on stderr.
set -uo pipefail
# Cross-compiled, the program runs through the build's emulator.
read -ra ctl <<<"${TK318_EMULATOR:-}"
ctl+=("$1")
failed=0
for args in "--emulate list" "--emulate --json list" "--emulate set" "--emulate baud" \
    "--emulate baud 9600" "--help"; do
    # shellcheck disable=SC2086 # the arguments are split on purpose
    err=$("${ctl[@]}" $args 2>&1 >/dev/full)
    status=$?
    if [ "$status" -ne 5 ] || [ "$err" != "tk318ctl: writing the output failed: No space left on device" ]; then
        echo "tk318ctl $args >/dev/full: exit $status, stderr: $err"
        failed=1
    fi
done
exit $failed
