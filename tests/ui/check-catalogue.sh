#!/usr/bin/env bash
# Checks that the window's catalogue in the tree holds every text that the window marks for
# translation, each translated, and none that it no longer has: lupdate, run on a copy of it as
# the build's update_translations target runs it, must find nothing to add or drop.
# Usage: check-catalogue.sh LUPDATE CATALOGUE.ts INCLUDE_DIR -- LUPDATE_OPTION... -- SOURCE...
set -euo pipefail

lupdate=$1 catalogue=$2 include_dir=$3
shift 3
[ "${1-}" = -- ] || { echo "usage: $0 LUPDATE CATALOGUE INCLUDE_DIR -- OPTION... -- SOURCE..." >&2; exit 2; }
shift
options=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
shift

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$catalogue" "$work/catalogue.ts"
"$lupdate" -silent "${options[@]}" -I "$include_dir" "$@" -ts "$work/catalogue.ts"
fix="run 'cmake --build --preset default --target update_translations' and translate what it adds"
# Compared by their entries, not byte for byte: another Qt's lupdate may lay the file out
# otherwise. A text that is new comes out unfinished, one that is gone is dropped.
entries() { grep -c '<message' "$1" || true; }
if grep -n 'type="unfinished"\|type="vanished"\|type="obsolete"' "$catalogue" "$work/catalogue.ts" ||
    [ "$(entries "$catalogue")" != "$(entries "$work/catalogue.ts")" ]; then
    diff -u "$catalogue" "$work/catalogue.ts" || true
    echo "$catalogue does not hold the sources' texts, each translated: $fix"
    exit 1
fi
echo "$catalogue: $(entries "$catalogue") texts, every one translated"
