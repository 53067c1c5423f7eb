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
    # Heading, synopsis and summary of the command (the lines before its usage, wrapped for a
    # terminal: help2man wraps them anew), then its options, without the exit codes.
    ctl "$command" --help | awk -v command="$command" '
        /^Exit codes:/ { exit }
        !usage && /^Usage: / {
            usage = 1
            sub(/^Usage: /, "  ")
            printf "Command %s:\n%s\n\n  %s\n", command, $0, summary
            next
        }
        !usage { summary = summary (summary == "" ? "" : " ") $0; next }
        /^[A-Z][a-z]*:$/ { next }
        { print }'
done
printf '%s\n' "$top" | sed -n '/^Exit codes:/,$p'
