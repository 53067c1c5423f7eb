#!/usr/bin/env bash
# The documents as a user meets them: the README, the first thing read, at most 16 KiB, and
# every link between the documents leading to a file that is there and, with #anchor, to one of
# its headings.
# Usage: check-docs.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
readonly README_LIMIT=16384
failed=0
fail() { echo "FAIL $*"; failed=1; }

size=$(wc -c <README.md)
[ "$size" -le "$README_LIMIT" ] ||
    fail "README.md is $size bytes, over $README_LIMIT: move the details to docs/"
grep -qF '](docs/SERVICE.md)' README.md || fail "README.md does not link docs/SERVICE.md"

# The anchors of a Markdown file's headings, as GitHub makes them.
anchors() {
    awk '/^```/ { fenced = !fenced; next } !fenced && /^#+ /' "$1" |
        sed -E 's/^#+ //' | tr '[:upper:]' '[:lower:]' | sed -E 's/[^[:alnum:] _-]//g; s/ /-/g'
}
export LC_ALL=C.UTF-8
for doc in README.md NEWS.md docs/*.md; do
    links=$(grep -oE '\]\([^)[:space:]]+\)' "$doc" | sed -E 's/^\]\(//; s/\)$//' |
        grep -vE '^[a-z]+:')
    for link in $links; do
        path=${link%%#*}
        target=$doc
        [ -z "$path" ] || target=$(dirname "$doc")/$path
        [ -e "$target" ] || { fail "$doc: $link: no such file"; continue; }
        [[ $link == *'#'* ]] || continue
        anchors "$target" | grep -qxF -- "${link#*#}" || fail "$doc: $link: no such heading"
    done
done
exit $failed
