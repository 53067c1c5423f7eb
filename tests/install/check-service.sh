#!/usr/bin/env bash
# tk318ctl-watch.service as cmake --install puts it: systemd-analyze verify finds nothing to say,
# and systemd-analyze security scores its exposure no worse than MAX_EXPOSURE. Both run in a
# private mount namespace where the installed /usr/bin lies over the machine's, so that the
# unit's program is there; the unit's settings file is checked to parse as tk318ctl reads it.
# Skipped (77) where no mount namespace can be made, except under CI=true.
# Usage: check-service.sh BUILD_DIR SYSTEMD_UNIT_DIR
set -euo pipefail
readonly MAX_EXPOSURE=1.0
build=$1
unitdir=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
command -v systemd-analyze >/dev/null || { echo "systemd-analyze not installed (systemd)"; exit 1; }
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
unit=$root$unitdir/tk318ctl-watch.service

# shellcheck source=mount-namespace.sh
source "$(dirname "$0")/mount-namespace.sh"
# (systemd-analyze exits 0 on some findings, which it prints: any output is a failure)
output=$("${namespace[@]}" sh -c '
    mount -t overlay overlay -o "lowerdir=$1/usr/bin:/usr/bin" /usr/bin || exit 1
    MANPATH=$1/usr/share/man: systemd-analyze verify "$2" 2>&1 || echo "verify: exit $?"
    systemd-analyze security --offline=true --threshold=$(awk "BEGIN { print int($3 * 10) }") \
        "$2" >"$1/security" 2>&1 || echo "security: exit $?"' sh "$root" "$unit" "$MAX_EXPOSURE")
score=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' "$root/security")
echo "systemd-analyze security: exposure ${score:-unknown} (at most $MAX_EXPOSURE)"
[ -z "$output" ] || { echo "$output"; cat "$root/security"; exit 1; }

# The settings file the unit names parses as the window's opening values.
config=$(sed -n 's/^ExecStart=.* --config \([^ ]*\).*/\1/p' "$unit")
[ "$config" = /etc/tk318/tk318ctl.conf ] || { echo "the unit reads '$config'"; exit 1; }
read -ra emulator <<<"${TK318_EMULATOR:-}" # cross-compiled, the build's emulator
"${emulator[@]}" "$root/usr/bin/tk318ctl" --emulate set --config "$root$config" >/dev/null ||
    { echo "tk318ctl does not take $config"; exit 1; }
