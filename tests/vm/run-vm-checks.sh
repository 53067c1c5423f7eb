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
#   --ctl     tk318ctl, run by ctl-checks.sh, watch-checks.sh and hostile-checks.sh in the guest
#   --transport  uhid (the default) or usb
#   --suite   checks (the default), or bench: the many-readers benchmark (bench-vm.sh) in
#             place of the checks, which prints its table and fails only when a reader was
#             not configured
#   --work    where the initramfs and the console logs go (default: a new temporary folder)
#   --cache   where the kernels are kept between runs
#             (default: ${XDG_CACHE_HOME:-~/.cache}/tk318-config/vm)
# TK318_VM_ACCEL=tcg skips the KVM attempt.
set -euo pipefail

readonly KVM_BOOT_DEADLINE=5 # seconds: a KVM guest prints its banner well within this
readonly VM_TIMEOUT=180      # seconds for one boot, from start to power-off
readonly BENCH_VM_TIMEOUT=900 # the benchmark's boot: 64 readers under TCG take minutes
# The first Linux whose usb_f_hid lets the gadget answer GET_REPORT from user space.
readonly GADGET_GET_REPORT_LINUX=6.12
readonly UHID_MODULES=(hid hid-generic uhid)
# In the order the guest loads them.
readonly USB_MODULES=(usb-common usbcore udc-core dummy_hcd configfs libcomposite usb_f_hid
    hid hid-generic usbhid usbmon)

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
checks= reader= ctl= work= transport=uhid suite=checks
cache="${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/tk318-config/vm"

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

say() { echo "run-vm-checks: $*"; }
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
seconds_since() { LC_ALL=C awk -v from="$1" -v to="$EPOCHREALTIME" 'BEGIN { printf "%.1f", to - from }'; }

# The options that make apt look at the backports suite alone, through a source list and
# package lists of its own under the cache; the machine's apt configuration is left alone.
# The mirror is the one the machine's own lists name for its release.
backports_apt_options() {
    local dir="$cache/apt-backports" codename mirror
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null |
        awk -v release="$codename" '$2 == release { print $1; exit }')
    [ -n "$codename" ] && [ -n "$mirror" ] || return 1
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/parts"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror" \
        "$codename-backports main" >"$dir/sources.list"
    apt_options=(-o "Dir::Etc::SourceList=$dir/sources.list" -o "Dir::Etc::SourceParts=$dir/parts"
        -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache")
}

refresh_package_lists() {
    say "refreshing the package lists ($kernel_source)"
    if [ "$kernel_source" = stock ]; then
        as_root apt-get update -q >"$work/apt-update.log" 2>&1
    else
        apt-get "${apt_options[@]}" update -q >"$work/apt-update.log" 2>&1
    fi || {
        cat "$work/apt-update.log"
        return 1
    }
}

# The package that linux-image-amd64 points at now, and its candidate version; empty where
# the package lists have none yet (the backports lists before their first refresh).
kernel_package() {
    { apt-cache "${apt_options[@]}" depends linux-image-amd64 2>/dev/null || true; } |
        awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }'
}
candidate_version() {
    { apt-cache "${apt_options[@]}" policy "$1" 2>/dev/null || true; } |
        awk '$1 == "Candidate:" { print $2; exit }'
}

# The packages that hold the kernel of PACKAGE=VERSION: the package itself and the parts it
# depends on at that very version (from Debian 13's backports on, the image package is empty
# and the kernel, its modules and modules.builtin are in linux-binary-*, linux-modules-* and
# linux-base-*).
kernel_parts() {
    echo "$1=$2"
    { apt-cache "${apt_options[@]}" show --no-all-versions "$1=$2" 2>/dev/null || true; } |
        awk -v version="$2" '$1 == "Depends:" {
            sub(/^Depends: */, "")
            n = split($0, parts, /, */)
            for (i = 1; i <= n; i++)
                if (parts[i] ~ /^linux-[^ ]+ \(= / && index(parts[i], "(= " version ")"))
                    print substr(parts[i], 1, index(parts[i], " ") - 1) "=" version
            exit }'
}

# Sets kernel_package and kernel_version to the kernel of the current source (stock or
# backports) that linux-image-amd64 points at; stale package lists are refreshed once.
# False when there is none.
find_kernel() {
    local attempt
    apt_options=()
    if [ "$kernel_source" = backports ] && ! backports_apt_options; then
        say "cannot tell this machine's Debian release and mirror for the backports kernel"
        return 1
    fi
    for attempt in cached refreshed; do
        [ "$attempt" = cached ] || refresh_package_lists || return 1
        kernel_package=$(kernel_package)
        kernel_version=$([ -z "$kernel_package" ] || candidate_version "$kernel_package")
        [ -n "$kernel_package" ] && [ -n "$kernel_version" ] && [ "$kernel_version" != "(none)" ] &&
            return 0
    done
    say "no kernel package that linux-image-amd64 depends on ($kernel_source)"
    return 1
}

# The release's own kernel where it is new enough for the transport, else its backports one.
choose_kernel() {
    kernel_source=stock
    find_kernel || return 1
    if ! dpkg --compare-versions "$kernel_version" ge "$minimum_linux"; then
        say "$kernel_package $kernel_version is older than Linux $minimum_linux: the backports kernel"
        kernel_source=backports
        find_kernel || return 1
    fi
}

# Sets kernel_dir to a folder with vmlinuz and modules/, downloading the packages when the
# cache lacks this version. Each source keeps one version: an older one of the same source
# is removed, the other source's kernel stays.
fetch_kernel() {
    local parts
    choose_kernel || return 1
    kernel_dir="$cache/$kernel_source-${kernel_package}_$kernel_version"
    [ -f "$kernel_dir/ready" ] && return 0
    rm -rf "$kernel_dir" && mkdir -p "$kernel_dir/debs"
    mapfile -t parts < <(kernel_parts "$kernel_package" "$kernel_version")
    say "downloading ${parts[*]}"
    if ! (cd "$kernel_dir/debs" &&
        apt-get "${apt_options[@]}" download -q "${parts[@]}" >"$work/download.log" 2>&1); then
        say "could not download the kernel ($kernel_source):"
        cat "$work/download.log"
        return 1
    fi
    # Not called in a condition: there set -e would not stop it at a failing step.
    unpack_kernel
    find "$cache" -mindepth 1 -maxdepth 1 -name "$kernel_source-linux-image-*" \
        ! -path "$kernel_dir" -exec rm -rf {} +
}

# Keeps the .debs, the kernel image and the modules, decompressed for busybox's insmod; the
# folder is marked ready only with all of them in it.
unpack_kernel() {
    local unpacked="$kernel_dir/unpacked" deb module file builtin vmlinuz
    for deb in "$kernel_dir"/debs/*.deb; do
        dpkg-deb -x "$deb" "$unpacked" || return 1
    done
    # boot/vmlinuz-VERSION, or usr/lib/modules/VERSION/vmlinuz in the split packages
    vmlinuz=$(find "$unpacked" \( -path '*/boot/vmlinuz*' -o -path '*/modules/*/vmlinuz' \) \
        -type f | head -n 1)
    [ -n "$vmlinuz" ] || { say "$kernel_package holds no vmlinuz"; return 1; }
    cp "$vmlinuz" "$kernel_dir/vmlinuz" || return 1
    mkdir -p "$kernel_dir/modules" || return 1
    builtin=$(find "$unpacked" -name modules.builtin | head -n 1)
    # Both transports' modules, whichever asked: the kernel folder serves either.
    for module in "${UHID_MODULES[@]}" "${USB_MODULES[@]}"; do
        file=$(find "$unpacked" -name "$module.ko*" | head -n 1)
        if [ -z "$file" ]; then
            if [ -n "$builtin" ] && grep -q "/$module\.ko$" "$builtin"; then
                continue # built into the kernel: nothing to load
            fi
            if printf '%s\n' "${modules[@]}" | grep -qx -- "$module"; then
                say "$kernel_package has no module $module"
                return 1
            fi
            continue # only the other transport needs it
        fi
        case "$file" in
        *.ko) cat "$file" ;;
        *.ko.xz) busybox xz -dc "$file" ;;
        *.ko.gz) busybox gzip -dc "$file" ;;
        *.ko.zst) zstd -dc "$file" ;;
        *) say "unknown module format: $file" && return 1 ;;
        esac >"$kernel_dir/modules/$module.ko" || return 1
    done
    rm -rf "$unpacked" || return 1
    touch "$kernel_dir/ready"
}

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

# One boot with the given accelerator; true when the guest got to report its checks.
run_vm() {
    local accel=$1 pid started=$SECONDS banner=no
    console="$work/console-$accel.log"
    : >"$console"
    qemu-system-x86_64 -accel "$accel" -cpu max -smp 2 -m 1G \
        -nodefaults -no-user-config -display none -no-reboot -nic none \
        -serial "file:$console" \
        -kernel "$kernel_dir/vmlinuz" -initrd "$work/initramfs.cpio" \
        -append "console=ttyS0 earlyprintk=serial loglevel=6 panic=-1" &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        [ "$banner" = yes ] || ! grep -q "Linux version" "$console" || banner=yes
        if [ "$accel" = kvm ] && [ "$banner" = no ] &&
            [ $((SECONDS - started)) -ge $KVM_BOOT_DEADLINE ]; then
            say "the KVM guest did not start its kernel within ${KVM_BOOT_DEADLINE} s"
            kill "$pid" && wait "$pid" || true
            return 1
        fi
        if [ $((SECONDS - started)) -ge "$vm_timeout" ]; then
            say "the $accel guest did not finish within ${vm_timeout} s"
            kill "$pid" && wait "$pid" || true
            return 1
        fi
        sleep 0.2
    done
    wait "$pid" || say "qemu exited with status $?"
    grep -q "^tk318-vm: checks exited" <(tr -d '\r' <"$console")
}

started=$EPOCHREALTIME
"$repo_root/scripts/install-deps.sh" qemu-system-x86 busybox-static cpio udev
exec 9>"$cache/lock"
flock 9 # runs from other build folders share the cache
fetch_kernel
exec 9>&-
build_initramfs

accels=()
if [ "${TK318_VM_ACCEL:-}" != tcg ] && [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
    accels+=(kvm)
fi
accels+=(tcg)
# Under TCG the kernel now and then oopses while it patches its own code at boot, before the
# checks begin; that boot says nothing of our programs, so it is made once more.
accels+=(tcg)
completed=no
rm -f "$work"/console-*.log
for accel in "${accels[@]}"; do
    if [ "$accel" = tcg ] && [ -s "$work/console-tcg.log" ]; then
        tr -d '\r' <"$work/console-tcg.log" | grep -q '^tk318-vm: ' && break
        mv "$work/console-tcg.log" "$work/console-tcg-before-init.log"
        say "the TCG guest stopped before the checks began (console-tcg-before-init.log); once more"
    fi
    vm_started=$EPOCHREALTIME
    say "booting $(basename "$kernel_dir") with $accel ($transport)"
    if run_vm "$accel"; then
        completed=yes
        break
    fi
done
vm_seconds=$(seconds_since "$vm_started")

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
