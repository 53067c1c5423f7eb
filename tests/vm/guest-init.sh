#!/bin/busybox sh
# /init of the VM that run-vm-checks.sh boots: no udev daemon, only the kernel, busybox, the
# HID modules and our programs. Ends the VM when the checks are done.
/bin/busybox --install -s /bin
export PATH=/bin LD_LIBRARY_PATH=/lib/tk318
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
# Users for su, which runs a check as nobody.
mkdir -p /etc
printf 'root:x:0:0:root:/:/bin/sh\nnobody:x:65534:65534:nobody:/:/bin/sh\n' >/etc/passwd
printf 'root:x:0:\nnogroup:x:65534:\n' >/etc/group

# The virtual reader's own errors: FAIL unless the program fails with status 1 and says this.
check_error() { # name, text, command...
    name=$1 text=$2
    shift 2
    output=$("$@" 2>&1)
    status=$?
    case "$status:$output" in
    1:*"$text"*) echo "PASS: $name" ;;
    *) echo "FAIL: $name: status $status, printed: $output" ;;
    esac
}

# No modules.dep here: hid first, then what needs it; without hid-generic no hidraw node
# appears. A module built into the kernel has no file.
load_module() {
    [ ! -e "/lib/modules/$1.ko" ] || insmod "/lib/modules/$1.ko" || echo "FAIL: insmod $1"
}
echo "tk318-vm: loading hid, hid-generic, uhid"
load_module hid
load_module hid-generic
if [ -e /lib/modules/uhid.ko ]; then
    check_error "without the uhid module the virtual reader says to load it" \
        "load the uhid module (sudo modprobe uhid)" /bin/tk318-virtual-reader
fi
load_module uhid
check_error "without access to /dev/uhid the virtual reader names the permission needed" \
    "run as root (sudo) or give this user read and write access to /dev/uhid" \
    su -s /bin/sh -c /bin/tk318-virtual-reader nobody

timeout 120 /bin/tk318_vm_checks /bin/tk318-virtual-reader
status=$?
timeout 60 /bin/ctl-checks.sh || [ "$status" -ne 0 ] || status=1
if [ "$status" -ne 0 ]; then
    for output in /tmp/tk318-virtual-reader-*.log; do
        echo "--- $output"
        cat "$output"
    done
fi
echo "tk318-vm: checks exited with status $status"
poweroff -f
