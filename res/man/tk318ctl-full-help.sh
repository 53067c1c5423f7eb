#!/bin/sh
# The help of tk318ctl and of each of its commands as one text, for help2man.
# Usage: TK318CTL=PATH [TK318_EMULATOR=COMMAND] tk318ctl-full-help.sh --help
# TK318_EMULATOR runs a tk318ctl built for another processor (words apart by spaces).
set -eu
[ "${1-}" = --help ] || { echo "usage: TK318CTL=PATH $0 --help" >&2; exit 2; }
# shellcheck disable=SC2086 # the emulator's words are split on purpose
ctl() { ${TK318_EMULATOR-} "$TK318CTL" "$@"; }
top=$(ctl --help)
printf '%s\n' "$top" | sed '/^Exit codes:/,$d'
for command in $(printf '%s\n' "$top" | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'); do
    # Heading, synopsis and summary of the command, then its options, without the exit codes.
    ctl "$command" --help | sed -e '/^Exit codes:/,$d' \
        -e "1{h;s/.*/Command $command:/p;g;s/^/  /;x;d}" \
        -e '/^Usage: /{s/^Usage: /  /p;s/.*//p;x;p;d}' -e '/^[A-Z][a-z]*:$/d'
done
printf '%s\n' "$top" | sed -n '/^Exit codes:/,$p'
