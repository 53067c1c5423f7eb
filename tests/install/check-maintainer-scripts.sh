#!/usr/bin/env bash
# The package's postinst, prerm and postrm, run with a udevadm that logs its arguments: what each
# runs for each dpkg action, with and without a udev daemon; that none prints anything of its
# own, and that a failing udevadm fails none (its message passes through). adduser,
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
for tool in adduser deb-systemd-helper deb-systemd-invoke systemctl; do
    printf '#!/bin/sh\necho "%s $*" >>"$TOOLS_LOG"\n' "$tool" >"$stub/$tool"
    chmod +x "$stub/$tool"
done

# shellcheck source=mount-namespace.sh
source "$(dirname "$0")/mount-namespace.sh"

reload_and_trigger="udevadm control --reload
udevadm trigger --subsystem-match=hidraw --action=change"
make_user="adduser --system --group --quiet --no-create-home --home /nonexistent tk318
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
[ "$failures" -eq 0 ]
