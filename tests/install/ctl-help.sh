# shellcheck shell=bash
# Sourced: what tk318ctl's help lists, read on its own terms (not with the completion's code).
# TK318CTL is the program, or a function that runs it.
# ctl_options TK318CTL [COMMAND]: the long option names of the tool, or of COMMAND, one a line.
ctl_options() {
    "$1" ${2:+"$2"} --help | grep -oE '^  (-[a-zA-Z],)?--[a-z][a-z-]*' | sed 's/.*,//; s/^ *//'
}
# ctl_commands TK318CTL: the command names, one a line (a wrapped meaning goes on indented deeper).
ctl_commands() {
    "$1" --help | awk '/^Subcommands:/ { on = 1; next } on && NF == 0 { exit } on && /^  [^ ]/ { print $1 }'
}
