#!/usr/bin/env bash
# tk318ctl's bash completion against the program's own help: the commands, every option of
# the tool and of each command, the values of an option with a fixed set, files for a PATH,
# nothing for a free value, and the command found behind an option's value.
# Usage: check-completion.sh TK318CTL COMPLETION_FILE
set -uo pipefail
source "$(dirname "$0")/ctl-help.sh"
source /usr/share/bash-completion/bash_completion
# shellcheck source=../../res/tk318ctl.bash-completion
source "$2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The program under test by its own name; cross-compiled, through the build's emulator.
read -ra emulator <<<"${TK318_EMULATOR:-}"
ctl=$(realpath "$1")
tk318ctl() { "${emulator[@]}" "$ctl" "$@"; }
commands=$(ctl_commands tk318ctl)
sorted() { tr ' ' '\n' | sed '/^$/d' | sort -u; }

# The words offered for the line LINE, cursor at its end.
complete_line() {
    COMP_LINE=$1
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE != *' ' ]] || COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tk318ctl
    printf '%s\n' "${COMPREPLY[@]}" | sorted
}
failures=0
expect() { # expect LINE EXPECTED_WORDS
    local offered
    offered=$(complete_line "$1")
    if [ "$offered" != "$(sorted <<<"$2")" ]; then
        echo "FAIL '$1': offered"
        diff <(sorted <<<"$2") <(echo "$offered") | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}
[ -n "$commands" ] || { echo "no commands in tk318ctl --help"; exit 1; }

global=$(ctl_options tk318ctl)
expect "tk318ctl " "$commands"
expect "tk318ctl -" "$global"
for command in $commands; do
    expect "tk318ctl $command --" "$global $(ctl_options tk318ctl "$command")"
done

# An option of the tool with a fixed set of values: the values, and the command behind one.
choice_line=$(tk318ctl --help | grep -E '^  --[a-z-]+ [a-z]+(\|[a-z]+)+' | head -1)
[ -n "$choice_line" ] || { echo "no option with a fixed set of values in tk318ctl --help"; exit 1; }
read -r choice_option choices _ <<<"$choice_line"
expect "tk318ctl $choice_option " "${choices//|/ }"
richest=$(for command in $commands; do echo "$(ctl_options tk318ctl "$command" | wc -l) $command"; done |
    sort -n | tail -1 | cut -d' ' -f2)
expect "tk318ctl $choice_option ${choices%%|*} $richest --" "$global $(ctl_options tk318ctl "$richest")"

# Values of set: a PATH is a file, a number is free.
files=$(mktemp -d "$scratch/files.XXXXXX")
touch "$files/reader-a" "$files/reader-b"
expect "tk318ctl set --device $files/reader-" "$files/reader-a $files/reader-b"
expect "tk318ctl set --timeout " ""
# A settings file is a file, before the command or after it; watch and its own options.
expect "tk318ctl --config $files/reader-" "$files/reader-a $files/reader-b"
expect "tk318ctl watch --config $files/reader-" "$files/reader-a $files/reader-b"
expect "tk318ctl wat" "watch"
expect "tk318ctl watch --onc" "--once"
expect "tk318ctl watch --only-" "--only-port --only-serial"
expect "tk318ctl set --only-" "--only-port --only-serial"
# The ports of the readers that the line's own --emulate chooses, for --only-port and --device;
# as readline is then given them, without what the word holds up to its last colon.
expect "tk318ctl set --only-port " ""
expect "tk318ctl --emulate=2 set --only-port " "emulated-port-0 emulated-port-1"
expect "tk318ctl --emulate=2 watch --once --only-port emulated-port-" "emulated-port-0 emulated-port-1"
expect "tk318ctl --emulate=2 set --device port:emulated-port-1" "emulated-port-1"
expect "tk318ctl --emulate=2 set --device port:" "emulated-port-0 emulated-port-1"
expect "tk318ctl --emulate=2 set --only-serial " ""
expect "tk318ctl set --print" "--print-config"
[ "$failures" -eq 0 ]
