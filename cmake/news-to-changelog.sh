#!/bin/sh
# Writes the Debian changelog of a native package from NEWS.md: one entry per "## VERSION
# (YYYY-MM-DD)" heading, one item per "- " line, continuation lines indented by two.
# Usage: news-to-changelog.sh NEWS.md PACKAGE "NAME <EMAIL>" OUTPUT
set -eu
[ $# -eq 4 ] || { echo "usage: $0 NEWS.md PACKAGE 'NAME <EMAIL>' OUTPUT" >&2; exit 2; }
# A failed run leaves no output behind that a build would take as up to date.
trap 'rm -f "$4.new"' EXIT
LC_ALL=C awk -v package="$2" -v maintainer="$3" '
function fail(message) { print FILENAME ":" FNR ": " message > "/dev/stderr"; failed = 1; exit 1 }
function trailer() { print "\n -- " maintainer "  " date }
function emit(line) { if (length(line) > 80) fail("longer than 80 characters in the changelog"); print line }
/^## / {
    if (!match($0, /^## [0-9][0-9.]* \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/)) fail("not \"## VERSION (YYYY-MM-DD)\"")
    if (date != "") { trailer(); print "" }
    split(substr($0, 4), parts, " ")
    day = substr(parts[2], 2, 10)
    command = "date -u -R -d " day
    if ((command | getline date) <= 0) fail("no date: " day)
    close(command)
    print package " (" parts[1] ") unstable; urgency=medium\n"
    next
}
/^- / { if (date == "") fail("an item before the first version"); emit("  * " substr($0, 3)); next }
/^  [^ ]/ { if (date == "") fail("an item before the first version"); emit("  " $0); next }
/^(# |$)/ { next }
{ fail("neither a heading, an item nor its continuation") }
END { if (failed) exit 1; if (date == "") fail("no version"); trailer() }
' "$1" >"$4.new"
mv "$4.new" "$4"
