# shellcheck shell=bash
# Sourced by the host scripts that boot a Debian kernel in QEMU (run-vm-checks.sh,
# run-boot-checks.sh): the kernel, downloaded once and kept in the cache folder, and the boot
# itself, with KVM where it works and TCG otherwise. The sourcing script sets cache and work
# (folders that exist), modules (what its guest must load), minimum_linux (0 for any), and
# guest (its name in messages).

readonly KVM_BOOT_DEADLINE=5 # seconds: a KVM guest prints its banner well within this
readonly UHID_MODULES=(hid hid-generic uhid)
# In the order the guest loads them.
readonly USB_MODULES=(usb-common usbcore udc-core dummy_hcd configfs libcomposite usb_f_hid
    hid hid-generic usbhid usbmon)

say() { echo "$(basename "$0" .sh): $*"; }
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


# One boot with the given accelerator and QEMU's options after it (the initramfs, the kernel's
# command line, disks); true when the console then holds a line that matches $finished_line
# (grep -E). Ended after $vm_timeout seconds. The CPU is the host's under KVM, and under TCG
# QEMU's richest model unless the sourcing script names another in tcg_cpu.
run_vm() {
    local accel=$1 pid started=$SECONDS banner=no cpu=max
    shift
    [ "$accel" = kvm ] || cpu=${tcg_cpu:-max}
    console="$work/console-$accel.log"
    : >"$console"
    qemu-system-x86_64 -accel "$accel" -cpu "$cpu" -smp 2 -m 1G \
        -nodefaults -no-user-config -display none -no-reboot -nic none \
        -serial "file:$console" -kernel "$kernel_dir/vmlinuz" "$@" &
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
    grep -Eq "$finished_line" <(tr -d '\r' <"$console")
}

# Boots with KVM when /dev/kvm works, else (or when KVM does not start the kernel) with TCG,
# passing QEMU's options to run_vm. Sets accel, console, completed (yes or no) and vm_seconds.
# TK318_VM_ACCEL=tcg skips the KVM attempt.
boot_guest() {
    local accels=() vm_started
    if [ "${TK318_VM_ACCEL:-}" != tcg ] && [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
        accels+=(kvm)
    fi
    accels+=(tcg)
    # Under TCG the kernel now and then oopses while it patches its own code at boot, before
    # our programs run (no line matches $began_line); that boot says nothing of them, so it is
    # made once more.
    accels+=(tcg)
    completed=no
    rm -f "$work"/console-*.log
    for accel in "${accels[@]}"; do
        if [ "$accel" = tcg ] && [ -s "$work/console-tcg.log" ]; then
            tr -d '\r' <"$work/console-tcg.log" | grep -Eq "$began_line" && break
            mv "$work/console-tcg.log" "$work/console-tcg-before-init.log"
            say "the TCG guest stopped before the checks began (console-tcg-before-init.log); once more"
        fi
        vm_started=$EPOCHREALTIME
        say "booting $(basename "$kernel_dir") with $accel ($guest)"
        if run_vm "$accel" "$@"; then
            completed=yes
            break
        fi
    done
    vm_seconds=$(seconds_since "$vm_started")
}
