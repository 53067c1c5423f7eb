#!/usr/bin/env bash
# The real device path on a real Linux HID stack. Boots a Debian kernel in QEMU from an
# initramfs that holds busybox, the kernel's modules and our programs; there tk318_vm_checks
# runs against tk318-virtual-reader and prints one PASS or FAIL line per check on the serial
# console, which decides this script's exit status. Two transports:
#   uhid  the reader through /dev/uhid, on the current Debian kernel (the package that
#         linux-image-amd64 depends on)
#   usb   the reader as a USB gadget on dummy_hcd, met by usbhid, on the current kernel when
#         its usb_f_hid answers GET_REPORT from user space (Linux 6.12 on: Debian 13), else on
#         the backports kernel of the same release (Debian 12)
# Installs qemu-system-x86, busybox-static, cpio and udev when missing; the kernel packages
# are downloaded and unpacked, never installed, and the backports ones are found through a
# package list of their own, apart from the machine's.
#
# usage: run-vm-checks.sh --checks PATH --reader PATH --ctl PATH [--transport uhid|usb]
#                         [--suite checks|bench] [--work DIR] [--cache DIR]
#   --checks  the tk318_vm_checks program       --reader  the tk318-virtual-reader program
#   --ctl     tk318ctl, run by ctl-checks.sh, watch-checks.sh, hostile-checks.sh and
#             allow-checks.sh in the guest
#   --transport  uhid (the default) or usb
#   --suite   checks (the default), or bench: the many-readers benchmark (bench-vm.sh) in
#             place of the checks, which prints its table and fails only when a reader was
#             not configured
#   --work    where the initramfs and the console logs go (default: a new temporary folder)
#   --cache   where the kernels are kept between runs
#             (default: ${XDG_CACHE_HOME:-~/.cache}/tk318-config/vm)
# TK318_VM_ACCEL=tcg skips the KVM attempt.
set -euo pipefail

readonly VM_TIMEOUT=180       # seconds for one boot, from start to power-off
readonly BENCH_VM_TIMEOUT=900 # the benchmark's boot: 64 readers under TCG take minutes
# The first Linux whose usb_f_hid lets the gadget answer GET_REPORT from user space.
readonly GADGET_GET_REPORT_LINUX=6.12

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
checks= reader= ctl= work= transport=uhid suite=checks
cache="${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/tk318-config/vm"
# shellcheck source=tests/vm/vm-host.sh
source "$repo_root/tests/vm/vm-host.sh"

usage() {
    echo "usage: $0 --checks PATH --reader PATH --ctl PATH [--transport uhid|usb]" \
        "[--suite checks|bench] [--work DIR] [--cache DIR]" >&2
    exit 2
}
while [ $# -ge 2 ]; do
    case "$1" in
    --checks) checks=$2 ;;
    --reader) reader=$2 ;;
    --ctl) ctl=$2 ;;
    --transport) transport=$2 ;;
    --suite) suite=$2 ;;
    --work) work=$2 ;;
    --cache) cache=$2 ;;
    *) usage ;;
    esac
    shift 2
done
[ $# -eq 0 ] && [ -x "$checks" ] && [ -x "$reader" ] && [ -x "$ctl" ] || usage
case "$transport" in
uhid) modules=("${UHID_MODULES[@]}") minimum_linux=0 ;;
usb) modules=("${USB_MODULES[@]}") minimum_linux=$GADGET_GET_REPORT_LINUX ;;
*) usage ;;
esac
case "$suite" in
checks) vm_timeout=$VM_TIMEOUT ;;
bench) vm_timeout=$BENCH_VM_TIMEOUT ;;
*) usage ;;
esac
[ -n "$work" ] || work=$(mktemp -d)
mkdir -p "$work" "$cache"

guest=$transport
finished_line='^tk318-vm: checks exited' began_line='^tk318-vm: '

# busybox, the modules, our programs, the libraries they load and the dynamic loader.
build_initramfs() {
    local root="$work/initramfs" binary library module
    rm -rf "$root"
    mkdir -p "$root"/{bin,dev,proc,sys,tmp,lib/modules,lib/tk318}
    if ldd /bin/busybox >/dev/null 2>&1; then
        say "/bin/busybox is not static: install busybox-static"
        return 1
    fi
    cp /bin/busybox "$root/bin/"
    install -m 755 "$repo_root/tests/vm/guest-init.sh" "$root/init"
    install -m 755 "$repo_root/tests/vm/ctl-checks.sh" "$root/bin/ctl-checks.sh"
    install -m 644 "$repo_root/tests/vm/checks-common.sh" "$root/bin/checks-common.sh"
    install -m 755 "$repo_root/tests/vm/hostile-checks.sh" "$root/bin/hostile-checks.sh"
    install -m 755 "$repo_root/tests/vm/watch-checks.sh" "$root/bin/watch-checks.sh"
    install -m 755 "$repo_root/tests/vm/soak-checks.sh" "$root/bin/soak-checks.sh"
    install -m 755 "$repo_root/tests/vm/bench-vm.sh" "$root/bin/bench-vm.sh"
    install -m 755 "$repo_root/tests/vm/allow-checks.sh" "$root/bin/allow-checks.sh"
    # The default rules of the machine's udev, for the daemon that allow-checks.sh runs.
    mkdir -p "$root/usr/share/tk318-vm"
    cp /usr/lib/udev/rules.d/50-udev-default.rules "$root/usr/share/tk318-vm/"
    # The UTF-8 character locale that every Debian system has (libc-bin), which tk318ctl
    # falls back to without LANG, as in the guest.
    mkdir -p "$root/usr/lib/locale"
    cp -r /usr/lib/locale/C.utf8 "$root/usr/lib/locale/"
    echo "$transport" >"$root/transport"
    echo "$suite" >"$root/suite"
    for module in "${modules[@]}"; do
        [ ! -e "$kernel_dir/modules/$module.ko" ] || cp "$kernel_dir/modules/$module.ko" "$root/lib/modules/"
    done
    cp "$checks" "$root/bin/tk318_vm_checks"
    cp "$reader" "$root/bin/tk318-virtual-reader"
    cp "$ctl" "$root/bin/tk318ctl"
    # udevadm judges the project's rule against the reader's real sysfs tree.
    cp /usr/bin/udevadm "$root/bin/udevadm"
    mkdir -p "$root/etc/udev/rules.d"
    cp "$repo_root/res/60-tk318.rules" "$root/etc/udev/rules.d/"
    for binary in "$checks" "$reader" "$ctl" /usr/bin/udevadm; do
        ldd "$binary" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | while read -r library; do
            cp -L "$library" "$root/lib/tk318/"
        done
        library=$(ldd "$binary" | awk '$1 ~ /^\/.*ld-linux/ { print $1; exit }')
        mkdir -p "$root$(dirname "$library")"
        cp -L "$library" "$root$library"
    done
    # Uncompressed: TCG unpacks a plain archive faster than it inflates a small one.
    (cd "$root" && find . -print | LC_ALL=C sort | cpio -o -H newc -R 0:0 --quiet) \
        >"$work/initramfs.cpio"
}

started=$EPOCHREALTIME
"$repo_root/scripts/install-deps.sh" qemu-system-x86 busybox-static cpio udev
exec 9>"$cache/lock"
flock 9 # runs from other build folders share the cache
fetch_kernel
exec 9>&-
build_initramfs

boot_guest -initrd "$work/initramfs.cpio" \
    -append "console=ttyS0 earlyprintk=serial loglevel=6 panic=-1"

results=$(tr -d '\r' <"$console" | grep -E '^(PASS|FAIL): |^checks: |^tk318-vm: |^bench: ' || true)
sed 's/^bench: //' <<<"$results"
say "the VM ($accel, $transport) took $vm_seconds s from start to result; $(seconds_since "$started") s in all"
passed=$(grep -c '^PASS: ' <<<"$results" || true)
failed=$(grep -c '^FAIL: ' <<<"$results" || true)
if [ "$completed" = yes ] && [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ] &&
    grep -q '^tk318-vm: checks exited with status 0$' <<<"$results"; then
    if [ "$suite" = bench ]; then
        say "the benchmark ran, every reader configured"
    else
        say "all $passed checks passed"
    fi
    exit 0
fi
say "the VM checks failed; the end of its console ($console):"
tr -d '\r' <"$console" | tail -n 60
exit 1
