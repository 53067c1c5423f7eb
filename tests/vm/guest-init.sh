#!/bin/busybox sh
# /init of the VM that run-vm-checks.sh boots: no udev daemon, only the kernel, busybox, the
# HID modules and our programs. Ends the VM when the checks are done.
/bin/busybox --install -s /bin
export PATH=/bin LD_LIBRARY_PATH=/lib/tk318
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp

echo "tk318-vm: loading hid, hid-generic, uhid"
# No modules.dep here: hid first, then what needs it; without hid-generic no hidraw node
# appears. A module built into the kernel has no file.
for module in hid hid-generic uhid; do
    [ ! -e "/lib/modules/$module.ko" ] || insmod "/lib/modules/$module.ko" ||
        echo "FAIL: insmod $module"
done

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
