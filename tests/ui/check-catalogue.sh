#!/usr/bin/env bash
# Checks that the window's catalogue in the tree holds every text that the window marks for
# translation, each translated, and none that it no longer has: lupdate, run on a copy of it as
# the build's update_translations target runs it, must leave it as it is.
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
if ! diff -u "$catalogue" "$work/catalogue.ts"; then
    echo "$catalogue is not what lupdate makes of the sources (above): $fix"
    exit 1
fi
if grep -n 'type="unfinished"\|type="vanished"\|type="obsolete"' "$catalogue"; then
    echo "$catalogue has texts left untranslated or no longer used (above): $fix"
    exit 1
fi
echo "$catalogue: every text translated, none missing"
