#!/usr/bin/env bash
# What the README and docs/SERVICE.md quote of tk318ctl is what tk318ctl prints, and each of
# their tk318ctl commands runs: the commands of their sh blocks that run on emulated readers,
# against the output their comments quote; a settings file's error, a mistyped command's
# error and watch's lines, against what tk318ctl prints; the exit code table, against tk318ctl
# --help's; and every tk318ctl command of their sh blocks, run on emulated readers, as taken
# (no usage error).
# Usage: readme-quotes.sh TK318CTL DOCUMENT...
set -uo pipefail
ctl=$(realpath "$1")
shift
docs=()
for doc in "$@"; do docs+=("$(realpath "$doc")"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# Cross-compiled, the program runs through the build's emulator.
printf '#!/bin/sh\nexec %s %q "$@"\n' "${TK318_EMULATOR:-}" "$ctl" >"$work/bin/tk318ctl"
chmod 755 "$work/bin/tk318ctl"
export PATH=$work/bin:$PATH
cd "$work" || exit 1
failed=0
fail() { echo "FAIL $*"; failed=1; }

# The documents' prose on one line, so that a quote may wrap.
prose=$(cat "${docs[@]}" | tr '\n' ' ' | tr -s ' ')
# The lines of their fenced blocks of one kind: sh, ini, or none (output).
block_lines() {
    awk -v kind="$1" 'FNR == 1 { fenced = 0 }
        /^```/ { fenced = !fenced; on = fenced && substr($0, 4) == kind; next } on' "${docs[@]}"
}

# 1. Commands on emulated readers, each with the output it prints as its comment.
emulated=$(block_lines sh | grep -E '^tk318ctl .*--emulate.*#')
[ -n "$emulated" ] || fail "no command with --emulate and a quoted output in the documents' sh blocks"
while IFS= read -r line; do
    command=${line%%#*}
    command=${command%"${command##*[! ]}"}
    quoted=${line#*# }
    printed=$(bash -c "$command" 2>/dev/null | paste -sd' ')
    [ "$printed" = "$quoted" ] || fail "'$command' printed '$printed'; the documents say '$quoted'"
done <<<"$emulated"

# 2. The error of a settings file, quoted whole between backticks.
printf 'card-number = true\nreverse = true\ndecimal = true\npages = 0-16\n' >site.conf
printed=$(tk318ctl set --config site.conf 2>&1 | paste -sd' ')
[[ $prose == *"\`$printed\`"* ]] || fail "no document quotes '$printed' whole"
# The usage error of a mistyped command, quoted up to its pointer to the help.
printed=$(tk318ctl lst 2>&1 | sed 's/ (see tk318ctl --help)$//')
[[ $prose == *"\`$printed\`"* ]] || fail "no document quotes '$printed'"

# 3. A block of output: watch's lines, in the documents as tk318ctl prints them.
watch_line='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}  [^ ]+  [^ ]+  (acknowledged|failed: .+)$'
quoted_watch=$(block_lines "" | grep -E '^[0-9]{4}-')
[ -n "$quoted_watch" ] || fail "no watch line in the documents' output blocks"
for answer in ack fail; do
    quoted_watch+=$'\n'$(tk318ctl --emulate --emulate-answer $answer watch --once 2>/dev/null)
done
while IFS= read -r line; do
    [[ $line =~ $watch_line ]] || fail "a watch line not of the shape the other has: '$line'"
done <<<"$quoted_watch"

# 4. The exit code table: the codes of its first column, as tk318ctl --help gives them.
table=$(cat "${docs[@]}" | grep -E '^\| [0-9][0-9, ]* \|' | cut -d'|' -f2 | sed 's/^ *//; s/ *$//')
help=$(tk318ctl --help | sed -n '/^Exit codes:/,$p' | sed -n 's/^  \([0-9]\([0-9, ]*[0-9]\)\{0,1\}\)  .*/\1/p')
[ "$table" = "$help" ] || fail "the documents' exit codes '$(paste -sd/ <<<"$table")' are not --help's '$(paste -sd/ <<<"$help")'"

# 5. Every tk318ctl command of the sh blocks, on emulated readers, with the files it names: the
# documents' settings file, its key file and a key on stdin. A usage error (2) or a signal means
# a command that no longer holds. monitor and watch run until stopped: once they say so, SIGTERM
# ends them with 0.
block_lines ini >site.conf
[ -s site.conf ] || fail "no settings file in the documents' ini blocks"
export HOME=$work
mkdir -p .config/tk318
(umask 077 && echo A1B2C3D4E5F6 | tee site.key .config/tk318/key >/dev/null)
commands=$(block_lines sh | grep -E '(^|\| )tk318ctl ' | sed -E 's/^(.*\| )?(tk318ctl )/\2/;
    s/ +#.*$//; s/ *(\||&&|;|>).*$//')
[ -n "$commands" ] || fail "no tk318ctl command in the documents' sh blocks"
# Runs the command $1 for up to a minute, stopping it once it says that Ctrl+C ends it.
run_until_stopped() {
    local pid stopped=false
    bash -c "exec $1" >output 2>&1 <<<A1B2C3D4E5F6 &
    pid=$!
    for _ in $(seq 600); do
        kill -0 "$pid" 2>/dev/null || break
        if ! $stopped && grep -q 'Ctrl+C ends$' output; then
            kill -TERM "$pid" 2>/dev/null
            stopped=true
        fi
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid"
}
while IFS= read -r command; do
    [[ $command == *--emulate* ]] || command="tk318ctl --emulate ${command#tk318ctl }"
    run_until_stopped "$command"
    status=$?
    case $status in
    0 | 1 | 3 | 4 | 6) ;;
    *) fail "'$command' ended with $status: $(head -c 300 output)" ;;
    esac
done <<<"$commands"
exit $failed
