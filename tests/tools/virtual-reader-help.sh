#!/usr/bin/env bash
# tk318-virtual-reader's --help as a terminal and a man page take it: no line past 80 columns,
# every option still named at the start of its line; and --help and --version to a full disk
# fail with one line on stderr that says so.
# Usage: virtual-reader-help.sh TK318_VIRTUAL_READER
set -uo pipefail
# Cross-compiled, the program runs through the build's emulator.
read -ra reader <<<"${TK318_EMULATOR:-}"
reader+=("$1")
failed=0
fail() { echo "FAIL $*"; failed=1; }

help=$("${reader[@]}" --help) || fail "--help ended with $?"
long=$(awk 'length > 80 { print length ": " $0 }' <<<"$help")
[ -z "$long" ] || fail "--help has lines past 80 columns:"$'\n'"$long"
for option in --help --version --silent --fail --replug-after --usb --udc --serial --product \
    --baud-answer --flood --no-out-endpoint; do
    grep -qE "^  (-h,)?$option( |$)" <<<"$help" || fail "--help does not list $option on a line of its own"
done

for argument in --help --version; do
    err=$("${reader[@]}" "$argument" 2>&1 >/dev/full)
    status=$?
    [ "$status" -ne 0 ] || fail "$argument to a full disk ended with 0"
    [ "$err" = "tk318-virtual-reader: writing the output failed: No space left on device" ] ||
        fail "$argument to a full disk said '$err'"
done
exit $failed
