#!/bin/busybox sh
# /init of the VM that run-vm-checks.sh boots: no udev daemon, only the kernel, busybox, the
# modules of the transport named in /transport (uhid or usb) and our programs. Ends the VM
# when the checks are done.
/bin/busybox --install -s /bin
export PATH=/bin LD_LIBRARY_PATH=/lib/tk318
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
mkdir -p /run && mount -t tmpfs tmpfs /run # udevadm keeps its state there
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

# No modules.dep here: each module after those it needs; without hid-generic no hidraw node
# appears. A module built into the kernel has no file.
load_module() { # name, parameters...
    module=$1
    shift
    [ ! -e "/lib/modules/$module.ko" ] || insmod "/lib/modules/$module.ko" "$@" ||
        echo "FAIL: insmod $module"
}

transport=$(cat /transport)
suite=$(cat /suite)
if [ "$transport" = usb ]; then
    reader_options=--usb
    echo "tk318-vm: loading the USB host and gadget stacks, usbhid and usbmon"
    load_module usb-common
    load_module usbcore
    load_module udc-core
    load_module configfs
    # Each thing the gadget needs, missing in turn, and the reader's advice for it.
    check_error "with configfs not mounted the virtual reader says to mount it" \
        "mount -t configfs none /sys/kernel/config" /bin/tk318-virtual-reader --usb
    mount -t configfs configfs /sys/kernel/config
    check_error "without libcomposite the virtual reader says to load it" \
        "load libcomposite (sudo modprobe libcomposite)" /bin/tk318-virtual-reader --usb
    load_module libcomposite
    check_error "without access to configfs the virtual reader says to run as root" \
        "no permission to make a USB gadget in /sys/kernel/config/usb_gadget: run as root" \
        su -s /bin/sh -c "/bin/tk318-virtual-reader --usb" nobody
    check_error "without usb_f_hid the virtual reader says to load it" \
        "load usb_f_hid (sudo modprobe usb_f_hid)" /bin/tk318-virtual-reader --usb
    load_module usb_f_hid
    check_error "without a device controller the virtual reader says to load dummy_hcd" \
        "load dummy_hcd (sudo modprobe dummy_hcd" /bin/tk318-virtual-reader --usb
    # Each reader at once on a controller of its own: two for the checks, for the benchmark
    # the four HID gadget functions that usb_f_hid allows.
    controllers=2
    [ "$suite" != bench ] || controllers=4
    load_module dummy_hcd num=$controllers
    check_error "a device controller that is not there is named" \
        "no USB device controller dummy_udc.9" /bin/tk318-virtual-reader --usb --udc dummy_udc.9
    load_module hid
    load_module hid-generic
    load_module usbhid
    load_module usbmon
    mount -t debugfs debugfs /sys/kernel/debug
    # usb_f_hid answers GET_REPORT from user space from Linux 6.12 on. Judged here by the
    # version; the reader tries the kernel's ioctl and warns if it is refused, which the checks
    # of its output catch.
    release=$(uname -r)
    major=${release%%.*} rest=${release#*.}
    minor=${rest%%[!0-9]*}
    if [ "$major" -gt 6 ] || { [ "$major" -eq 6 ] && [ "$minor" -ge 12 ]; }; then
        echo "tk318-vm: Linux $release: its USB HID gadget answers GET_REPORT from user space" \
            "(by the kernel's version)"
    else
        echo "tk318-vm: Linux $release: its USB HID gadget answers GET_REPORT with zeros" \
            "(by the kernel's version)"
    fi
else
    reader_options=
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
fi
export READER_OPTIONS="$reader_options"

if [ "$suite" = bench ]; then
    timeout 840 /bin/bench-vm.sh
    status=$?
else
    timeout 120 /bin/tk318_vm_checks /bin/tk318-virtual-reader $reader_options
    status=$?
    timeout 60 /bin/ctl-checks.sh || [ "$status" -ne 0 ] || status=1
    timeout 60 /bin/watch-checks.sh || [ "$status" -ne 0 ] || status=1
    # The misbehaving readers need what only uhid lets a reader do (answer late or not at all).
    # The soak is of tk318ctl, whose part is the same on both transports; a gadget's replug,
    # a USB enumeration each, would make it minutes under TCG.
    if [ "$transport" != usb ]; then
        timeout 120 /bin/hostile-checks.sh || [ "$status" -ne 0 ] || status=1
        timeout 120 /bin/soak-checks.sh || [ "$status" -ne 0 ] || status=1
    fi
    # Readers on two ports need two USB device controllers; last, as it leaves udev's marks.
    if [ "$transport" = usb ]; then
        timeout 60 /bin/allow-checks.sh || [ "$status" -ne 0 ] || status=1
    fi
fi
if [ "$status" -ne 0 ]; then
    for output in /tmp/tk318-virtual-reader-*.log; do
        echo "--- $output"
        cat "$output"
    done
fi
echo "tk318-vm: checks exited with status $status"
poweroff -f
