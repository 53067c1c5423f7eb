#!/usr/bin/env bash
# tk318ctl-watch.service as cmake --install puts it: systemd-analyze verify finds nothing to say,
# and systemd-analyze security scores its exposure no worse than MAX_EXPOSURE. Both run in a
# private mount namespace where the installed /usr/bin lies over the machine's, so that the
# unit's program is there; the unit's settings file, root's alone, is checked to reach the
# service as a credential that parses as tk318ctl reads it, a key in it taken without a warning,
# and to be judged first by the unit's check step, which refuses a key that others can read.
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

# The unit hands the service its settings as a credential from the conffile, which is root's
# alone, and the file parses as the window's opening values, read as the service reads it.
credential=$(sed -n 's/^ExecStart=.* --config %d\/\([^ ]*\).*/\1/p' "$unit")
config=$(sed -n "s/^LoadCredential=$credential:\\(.*\\)/\\1/p" "$unit")
[ -n "$credential" ] && [ "$config" = /etc/tk318/tk318ctl.conf ] ||
    { echo "the unit reads credential '$credential' from '$config'"; exit 1; }
mode=$(stat -c %a "$root$config")
[ "$mode" = 600 ] || { echo "$config is installed with mode $mode, not 600"; exit 1; }
grep -qx 'LimitCORE=0' "$unit" || { echo "the unit allows core dumps"; exit 1; }
# systemd writes a credential 0400 and lets the service's user read it by an access list,
# whose mask stat shows in the group bits: 0440.
credentials=$root/credentials
mkdir "$credentials"
install -m 440 "$root$config" "$credentials/$credential"
echo "key = 0102" >>"$credentials/$credential"
read -ra emulator <<<"${TK318_EMULATOR:-}" # cross-compiled, the build's emulator
# Kept to the emulated reader's port, so that no warning of a key sent to any port comes.
output=$(CREDENTIALS_DIRECTORY=$credentials "${emulator[@]}" "$root/usr/bin/tk318ctl" --emulate \
    watch --once --only-port 'emulated-port-*' --config "$credentials/$credential" 2>&1) ||
    { echo "tk318ctl does not take $config as a credential: $output"; exit 1; }
! grep -q warning <<<"$output" || { echo "$output"; exit 1; }

# systemd's copy is the service user's alone, so the unit has root's tk318ctl judge the conffile
# itself first: the installed one passes without a word, one that shows a key to others is
# refused (exit 2) by its path.
program=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
check=$(sed -n "s|^ExecStartPre=+$program \\(watch --check-files --config $config\\)\$|\\1|p" "$unit")
[ -n "$check" ] || { echo "the unit does not have root's $program judge $config first"; exit 1; }
read -ra check <<<"$check"
output=$("${emulator[@]}" "$root/usr/bin/tk318ctl" "${check[@]/$config/$root$config}" 2>&1) &&
    [ -z "$output" ] || { echo "the unit's check of the installed $config: $output"; exit 1; }
echo "key = 0102" >>"$root$config"
chmod 644 "$root$config"
status=0
output=$("${emulator[@]}" "$root/usr/bin/tk318ctl" "${check[@]/$config/$root$config}" 2>&1) ||
    status=$?
[ "$status" = 2 ] && grep -q "^tk318ctl: $root$config:[0-9]*: key: watch takes the key only" <<<"$output" ||
    { echo "the unit's check takes a key that others can read (exit $status): $output"; exit 1; }
