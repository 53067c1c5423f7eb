#!/usr/bin/env bash
# What the README quotes of tk318ctl is what tk318ctl prints: each command of its sh blocks that
# runs on emulated readers, against the output its comment quotes; a settings file's error and
# watch's lines, against what tk318ctl prints; its exit code table, against tk318ctl --help's.
# Usage: readme-quotes.sh TK318CTL README
set -uo pipefail
readme=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# Cross-compiled, the program runs through the build's emulator.
printf '#!/bin/sh\nexec %s %q "$@"\n' "${TK318_EMULATOR:-}" "$(realpath "$1")" >"$work/bin/tk318ctl"
chmod 755 "$work/bin/tk318ctl"
export PATH=$work/bin:$PATH
cd "$work" || exit 1
failed=0
fail() { echo "FAIL $*"; failed=1; }

# The README's prose on one line, so that a quote may wrap.
prose=$(tr '\n' ' ' <"$readme" | tr -s ' ')
# The lines of its fenced blocks of one kind: sh, or none (output).
block_lines() {
    awk -v kind="$1" '/^```/ { fenced = !fenced; on = fenced && substr($0, 4) == kind; next } on' \
        "$readme"
}

# 1. Commands on emulated readers, each with the output it prints as its comment.
emulated=$(block_lines sh | grep -E '^tk318ctl .*--emulate.*#')
[ -n "$emulated" ] || fail "no command with --emulate and a quoted output in the README's sh blocks"
while IFS= read -r line; do
    command=${line%%#*}
    command=${command%"${command##*[! ]}"}
    quoted=${line#*# }
    printed=$(bash -c "$command" 2>/dev/null | paste -sd' ')
    [ "$printed" = "$quoted" ] || fail "'$command' printed '$printed'; the README says '$quoted'"
done <<<"$emulated"

# 2. The error of a settings file, quoted whole between backticks.
printf 'card-number = true\nreverse = true\ndecimal = true\npages = 0-16\n' >site.conf
printed=$(tk318ctl set --config site.conf 2>&1 | paste -sd' ')
[[ $prose == *"\`$printed\`"* ]] || fail "the README does not quote '$printed' whole"

# 3. A block of output: watch's lines, in the README as tk318ctl prints them.
watch_line='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}  [^ ]+  [^ ]+  (acknowledged|failed: .+)$'
quoted_watch=$(block_lines "" | grep -E '^[0-9]{4}-')
[ -n "$quoted_watch" ] || fail "no watch line in the README's output blocks"
for answer in ack fail; do
    quoted_watch+=$'\n'$(tk318ctl --emulate --emulate-answer $answer watch --once 2>/dev/null)
done
while IFS= read -r line; do
    [[ $line =~ $watch_line ]] || fail "a watch line not of the shape the other has: '$line'"
done <<<"$quoted_watch"

# 4. The exit code table: the codes of its first column, as tk318ctl --help gives them.
table=$(grep -E '^\| [0-9][0-9, ]* \|' "$readme" | cut -d'|' -f2 | sed 's/^ *//; s/ *$//')
help=$(tk318ctl --help | sed -n '/^Exit codes:/,$p' | sed -n 's/^  \([0-9]\([0-9, ]*[0-9]\)\{0,1\}\)  .*/\1/p')
[ "$table" = "$help" ] || fail "the README's exit codes '$(paste -sd/ <<<"$table")' are not --help's '$(paste -sd/ <<<"$help")'"
exit $failed
