#!/bin/sh
# /sbin/init of the Debian 13 root that run-wine-checks.sh boots: wine and udev, no systemd.
# Plugs in a virtual reader on uhid and runs the Windows programs in /opt/tk318 under wine
# against it, as wine's HID bus driver hands its hidraw node over: tk318_wine_hid_checks, then
# tk318ctl.exe list and set --all where the root has it. One PASS, FAIL or LIMIT line each on
# the console; the VM is powered off when they are done.
export PATH=/usr/sbin:/usr/bin HOME=/root WINEPREFIX=/root/.wine LANG=C.UTF-8
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
echo "tk318-wine: $(wine --version) on Linux $(uname -r)"
failed=0
# shellcheck source=tests/vm/checks-common.sh
. /usr/local/lib/tk318/checks-common.sh

modprobe -a hid-generic uhid || verdict "the uhid and hid-generic modules load" 1 "modprobe failed"
# udev's daemon, as a desktop has it: wine's HID bus hears of nodes through it.
/usr/lib/systemd/systemd-udevd --daemon
udevadm trigger --action=add && udevadm settle
start_reader /tmp/tk318-virtual-reader.log
echo "tk318-wine: the reader's node is $node"

# wine's HID bus driver, winebus.sys: plugplay tells of the devices it makes, hid of the
# reports that pass. Printed when a check fails.
wine_log=/tmp/wine.log
WINEDEBUG=+plugplay,+hid wine /opt/tk318/tk318_wine_hid_checks.exe </dev/null 2>"$wine_log" |
    tr -d '\r' >/tmp/checks.out
cat /tmp/checks.out
if ! grep -q '^checks: [0-9]* passed, [0-9]* failed$' /tmp/checks.out; then
    verdict "tk318_wine_hid_checks.exe runs to its summary under wine" 1 \
        "$(tail -n 3 "$wine_log" | tr '\n' ' ')"
fi
grep -q '^checks: [0-9]* passed, 0 failed$' /tmp/checks.out || failed=1

reader_saw() { # name, pattern (grep -E) of a line of the reader's log
    grep -Eq "$2" /tmp/tk318-virtual-reader.log
    verdict "$1" $? "the reader's log has no line matching $2"
}
reader_saw "the reader received the configuration command from wine" \
    '^received output report: 02 11 AA 10 '
reader_saw "the reader took report FD from wine and keeps 9600" '^baud rate now 9600$'

ctl=/opt/tk318/tk318ctl.exe
# Where wine's device list cannot describe the reader, tk318ctl finds none and ends with 3, as
# with no reader attached: that is wine's limit, not tk318ctl's fault.
described=yes
! grep -q '^LIMIT: the device list describes the reader' /tmp/checks.out || described=no
if [ -f "$ctl" ]; then
    # name, a pattern (grep -E) that a line of the output matches, arguments: the command ends
    # with 0 and prints such a line
    check_ctl() {
        name=$1 want_line=$2
        shift 2
        WINEDEBUG=-all wine "$ctl" "$@" </dev/null >/tmp/ctl.out 2>&1
        status=$?
        output=$(tr -d '\r' </tmp/ctl.out)
        seen="exit $status: $(echo "$output" | tr '\n' ' ')"
        if [ "$status" -eq 0 ] && echo "$output" | grep -Eiq -- "$want_line"; then
            verdict "$name" 0 ""
        elif [ "$status" -eq 3 ] && [ "$described" = no ]; then
            echo "LIMIT: $name: $seen"
        else
            verdict "$name" 1 "$seen"
        fi
        return "$status"
    }
    commands_before=$(grep -c '^received output report: 02 ' /tmp/tk318-virtual-reader.log)
    check_ctl "tk318ctl.exe list shows the reader" 'vid_10c4&pid_8468' list
    if check_ctl "tk318ctl.exe set --all is acknowledged by the reader" ': acknowledged$' set --all; then
        commands_after=$(grep -c '^received output report: 02 ' /tmp/tk318-virtual-reader.log)
        [ "$commands_after" -gt "$commands_before" ]
        verdict "the reader received tk318ctl.exe's command" $? \
            "$((commands_after - commands_before)) commands"
    fi
else
    echo "tk318-wine: no tk318ctl.exe given: its list and set are not tried"
fi

kill -TERM $readers
wait
if [ "$failed" -ne 0 ]; then
    echo "--- the reader's log"
    cat /tmp/tk318-virtual-reader.log
    echo "--- wine's log: winebus.sys and hidclass.sys on the reader"
    grep -aiE '10c4|hidraw|:err:|fixme:|report' "$wine_log" | tail -n 80
fi
echo "tk318-wine: checks exited with status $failed"
# The line out on the console before the kernel has its say.
sleep 1
# No systemd here, and no poweroff: the kernel's own request.
echo o >/proc/sysrq-trigger
sleep 10
