#!/usr/bin/env bash
# The package's postinst, prerm and postrm, run with a udevadm that logs its arguments: what each
# runs for each dpkg action, with and without a udev daemon; that none prints anything of its
# own, and that a failing udevadm fails none (its message passes through). systemd-sysusers,
# deb-systemd-helper, deb-systemd-invoke and systemctl log theirs apart. /run is a private one (a new mount
# namespace), in which a socket at /run/udev/control and /run/systemd/system stand for a
# running daemon and a booted systemd. Skipped (77) where no mount namespace can be made,
# except under CI=true.
# Usage: check-maintainer-scripts.sh DEBIAN_DIR
set -euo pipefail
scripts=$1
stub=$(mktemp -d)
trap 'rm -rf "$stub"' EXIT
cat >"$stub/udevadm" <<'END'
#!/bin/sh
echo "udevadm $*" >>"$UDEVADM_LOG"
[ -z "${UDEVADM_FAILS:-}" ] || { echo "udevadm: failed" >&2; exit 1; }
END
chmod +x "$stub/udevadm"
for tool in systemd-sysusers deb-systemd-helper deb-systemd-invoke systemctl; do
    printf '#!/bin/sh\necho "%s $*" >>"$TOOLS_LOG"\n' "$tool" >"$stub/$tool"
    chmod +x "$stub/$tool"
done

# shellcheck source=mount-namespace.sh
source "$(dirname "$0")/mount-namespace.sh"

reload_and_trigger="udevadm control --reload
udevadm trigger --subsystem-match=hidraw --action=change"
make_user="systemd-sysusers tk318.conf
deb-systemd-helper update-state tk318ctl-watch.service"
reload_units="systemctl --system daemon-reload"
failures=0
# check SCRIPT "ACTION [VERSION]" DAEMON(yes|no) UDEVADM_FAILS(yes|no) EXPECTED_CALLS
#       [EXPECTED_TOOL_CALLS]
check() {
    local log=$stub/log tools=$stub/tools output status=0
    : >"$log"
    : >"$tools"
    output=$(UDEVADM_LOG=$log TOOLS_LOG=$tools UDEVADM_FAILS=${4#no} PATH="$stub:$PATH" \
        "${namespace[@]}" sh -c '
            mount -t tmpfs tmpfs /run
            if [ "$1" = yes ]; then
                mkdir -p /run/udev /run/systemd/system
                perl -MIO::Socket::UNIX -e "IO::Socket::UNIX->new(Type => SOCK_STREAM(),
                    Local => q(/run/udev/control), Listen => 1) or die"
            fi
            shift
            exec "$@"' sh "$3" "$scripts/$1" $2 2>&1) || status=$?
    local case="$1 $2 (udev daemon: $3, udevadm fails: $4)" expected_output=
    [ "$4" = no ] || expected_output=$(sed 's/.*/udevadm: failed/' <<<"$5")
    if [ "$status" -ne 0 ] || [ "$output" != "$expected_output" ] || [ "$(cat "$log")" != "$5" ] ||
        [ "$(cat "$tools")" != "${6:-}" ]; then
        echo "FAIL $case: exit $status, output '$output', ran:"
        sed 's/^/    /' "$log" "$tools"
        failures=$((failures + 1))
    fi
}
check postinst configure yes no "$reload_and_trigger" "$make_user
$reload_units"
check postinst configure yes yes "$reload_and_trigger" "$make_user
$reload_units"
check postinst configure no no "" "$make_user"
# An upgrade restarts a watch that runs, and leaves one that does not alone.
check postinst "configure 1.0.0.0" yes no "$reload_and_trigger" "$make_user
$reload_units
deb-systemd-invoke try-restart tk318ctl-watch.service"
check postinst abort-upgrade yes no ""
check prerm remove yes no "" "deb-systemd-invoke stop tk318ctl-watch.service"
check prerm remove no no ""
check prerm upgrade yes no ""
check postrm remove yes no "$reload_and_trigger" "$reload_units"
check postrm remove yes yes "$reload_and_trigger" "$reload_units"
check postrm remove no no ""
# The system user stays: files may still be its, and its id must not go to another. The links
# of an enablement go.
check postrm purge yes no "" "deb-systemd-helper purge tk318ctl-watch.service"
check postrm upgrade yes no ""

# The nodes of readers still attached: those that the removed rule gave group tk318 go back to
# root alone, and udev is asked to apply the remaining rules to them; others are left as they
# are. A private /dev holds nodes made for the test (as /dev/null is) and a private /etc/group
# knows tk318. mknod needs root outside a user namespace: skipped elsewhere, except under CI.
# check_nodes ACTION EXPECTED_CALLS
check_nodes() {
    local log=$stub/log output status=0
    : >"$log"
    printf 'root:x:0:\ntk318:x:%s:\nother:x:%s:\n' 64318 64319 >"$stub/group"
    output=$(UDEVADM_LOG=$log TOOLS_LOG=/dev/null PATH="$stub:$PATH" "${namespace[@]}" sh -c '
        set -e
        mount -t tmpfs tmpfs /run
        mkdir -p /run/udev
        perl -MIO::Socket::UNIX -e "IO::Socket::UNIX->new(Type => SOCK_STREAM(),
            Local => q(/run/udev/control), Listen => 1) or die"
        mount --bind "$1" /etc/group
        mount -t tmpfs tmpfs /dev
        mknod -m 666 /dev/null c 1 3
        mknod /dev/hidraw0 c 1 3 && chgrp tk318 /dev/hidraw0 && chmod 660 /dev/hidraw0
        mknod /dev/hidraw1 c 1 3 && chgrp other /dev/hidraw1 && chmod 660 /dev/hidraw1
        mknod /dev/hidraw2 c 1 3 && chgrp tk318 /dev/hidraw2 && chmod 640 /dev/hidraw2
        "$2" $3
        stat -c "%n %U:%G %a" /dev/hidraw0 /dev/hidraw1 /dev/hidraw2' sh "$stub/group" \
        "$scripts/postrm" "$1" 2>&1) || status=$?
    local expected_nodes="/dev/hidraw0 root:root 600
/dev/hidraw1 root:other 660
/dev/hidraw2 root:root 600"
    if [ "$status" -ne 0 ] && [ "$(id -u)" -ne 0 ] && [ "${CI:-}" != true ]; then
        echo "skipped: postrm $1 on readers' nodes (mknod needs root): $output"
        return
    fi
    if [ "$status" -ne 0 ] || [ "$output" != "$expected_nodes" ] || [ "$(cat "$log")" != "$2" ]; then
        echo "FAIL postrm $1 on readers' nodes: exit $status, nodes:"
        sed 's/^/    /' <<<"$output"
        echo "  ran:"
        sed 's/^/    /' "$log"
        failures=$((failures + 1))
    fi
}
check_nodes remove "$reload_and_trigger"
check_nodes purge "udevadm trigger --subsystem-match=hidraw --action=change"
[ "$failures" -eq 0 ]
