# Sourced: what tk318ctl's help lists, read on its own terms (not with the completion's code).
# ctl_options [COMMAND]: the long option names of the tool, or of COMMAND, one a line.
ctl_options() {
    "$ctl" ${1:+"$1"} --help | grep -oE '^  (-[a-zA-Z],)?--[a-z][a-z-]*' | sed 's/.*,//; s/^ *//'
}
# ctl_commands: the command names, one a line.
ctl_commands() {
    "$ctl" --help | awk '/^Subcommands:/ { on = 1; next } on && NF == 0 { exit } on { print $1 }'
}
