#!/bin/sh
# The help of tk318ctl and of each of its commands as one text, for help2man.
# Usage: TK318CTL=PATH tk318ctl-full-help.sh --help
set -eu
[ "${1-}" = --help ] || { echo "usage: TK318CTL=PATH $0 --help" >&2; exit 2; }
top=$("$TK318CTL" --help)
printf '%s\n' "$top" | sed '/^Exit codes:/,$d'
for command in $(printf '%s\n' "$top" | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'); do
    # Heading, synopsis and summary of the command, then its options, without the exit codes.
    "$TK318CTL" "$command" --help | sed -e '/^Exit codes:/,$d' \
        -e "1{h;s/.*/Command $command:/p;g;s/^/  /;x;d}" \
        -e '/^Usage: /{s/^Usage: /  /p;s/.*//p;x;p;d}' -e '/^[A-Z][a-z]*:$/d'
done
printf '%s\n' "$top" | sed -n '/^Exit codes:/,$p'
