#!/usr/bin/env bash
# The .deb as Debian would take it: lintian with no error and no warning (its informational
# tags are shown), the desktop entry and metainfo valid to desktop-file-validate and
# appstreamcli with nothing to say, and the manual pages rendered without a warning.
# Usage: check-package.sh DEB
set -euo pipefail
deb=$1
id=io.github.tk318config.TK318Config
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
# The settings are in the package, root's alone, as a conffile, which dpkg keeps once edited.
[ "$(stat -c %a "$root/etc/tk318/tk318ctl.conf" 2>&1)" = 600 ] &&
    dpkg-deb -I "$deb" conffiles | grep -qx /etc/tk318/tk318ctl.conf ||
    { echo "the package holds no conffile /etc/tk318/tk318ctl.conf of mode 600"; exit 1; }

# (lintian warns when run as root; that is about lintian, not the package)
lintian --fail-on error,warning --display-info "$deb" 2> >(grep -v 'running with root privileges' >&2)
# Both validators print hints and warnings while still exiting 0: any output is a failure.
quiet() {
    local output
    output=$("$@" 2>&1) || { echo "$output"; return 1; }
    [ -z "$output" ] || { echo "$*:"; echo "$output"; return 1; }
}
quiet desktop-file-validate "$root/usr/share/applications/$id.desktop"
source "$(dirname "$0")/validate-metainfo.sh"
validate_metainfo "$root/usr/share/metainfo/$id.metainfo.xml"
for page in "$root"/usr/share/man/man1/*.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$page:"; echo "$warnings"; exit 1; }
done
echo "package checks passed: $deb"
