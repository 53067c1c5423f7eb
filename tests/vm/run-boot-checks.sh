#!/usr/bin/env bash
# tk318ctl-watch.service as a kiosk runs it. A Debian root of this machine's release with
# systemd and udev gets the package with apt and the service enabled, and boots under QEMU from
# a virtio disk with the release's kernel. A virtual reader is plugged in early at boot, before
# udev goes through the devices already there; once the service runs, boot-checks.sh plugs in
# a second one and prints one PASS or FAIL line per check on the serial console, which decides
# this script's exit status.
#
# usage: run-boot-checks.sh --deb PATH --reader PATH [--work DIR] [--cache DIR]
#   --deb     the package, tk318-config_*.deb
#   --reader  the tk318-virtual-reader program, copied into the root
#   --work    where the root, its disk image and the console log go (default: a new temporary
#             folder)
#   --cache   where the kernel and the Debian root are kept between runs
#             (default: ${XDG_CACHE_HOME:-~/.cache}/tk318-config/vm)
# Runs as root (through sudo otherwise): the root is made with mmdebstrap and apt runs in it
# with chroot. TK318_VM_ACCEL=tcg skips the KVM attempt.
set -euo pipefail

readonly VM_TIMEOUT=300 # seconds for one boot, from start to power-off
# What the root holds beside the package's Depends: an init, udev, and modprobe for the
# reader's modules.
readonly ROOT_PACKAGES=(systemd-sysv udev kmod)
# The card key the service is given; boot-checks.sh looks for its bytes in each command.
readonly CARD_KEY=A1B2C3D4E5F6

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
deb= reader= work=
cache="${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/tk318-config/vm"
# shellcheck source=tests/vm/vm-host.sh
source "$repo_root/tests/vm/vm-host.sh"
# shellcheck source=tests/vm/disk-boot.sh
source "$repo_root/tests/vm/disk-boot.sh"

usage() {
    echo "usage: $0 --deb PATH --reader PATH [--work DIR] [--cache DIR]" >&2
    exit 2
}
while [ $# -ge 2 ]; do
    case "$1" in
    --deb) deb=$(realpath "$2") ;;
    --reader) reader=$(realpath "$2") ;;
    --work) work=$2 ;;
    --cache) cache=$2 ;;
    *) usage ;;
    esac
    shift 2
done
[ $# -eq 0 ] && [ -f "$deb" ] && [ -x "$reader" ] || usage
[ -n "$work" ] || work=$(mktemp -d)
mkdir -p "$work" "$cache"
work=$(realpath "$work") cache=$(realpath "$cache")
if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=TK318_VM_ACCEL "$0" --deb "$deb" --reader "$reader" --work "$work" --cache "$cache"
fi
modules=("${UHID_MODULES[@]}") minimum_linux=0 guest=boot vm_timeout=$VM_TIMEOUT
finished_line='^tk318-boot: checks exited' began_line='^tk318-boot: '
root="$work/root"

# The apt sources of this machine's release (its updates and security suites too), main alone,
# from the package lists that apt has: the root gets what the package was built against.
release_sources() {
    local codename
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
        awk -v release="$codename" '$3 == "main" && ($2 == release || index($2, release "-") == 1) {
            print "deb " $1 " " $2 " main" }' | LC_ALL=C sort -u
}

# The package's Depends, each by its first alternative's name.
package_depends() {
    dpkg-deb -f "$deb" Depends | tr ',' '\n' |
        sed -E 's/\|.*//; s/\(.*\)//; s/[[:space:]]//g; /^$/d' | LC_ALL=C sort -u
}

# Sets root_cache to a Debian root (minbase, ROOT_PACKAGES and the package's Depends) made once
# for these sources and packages; a root made for others is removed.
make_root() {
    local sources packages key
    sources=$(release_sources)
    [ -n "$sources" ] || { say "apt knows no package list of this machine's release"; return 1; }
    mapfile -t packages < <(printf '%s\n' "${ROOT_PACKAGES[@]}" && package_depends)
    key=$(printf '%s\n' "$sources" "${packages[@]}" | sha256sum | cut -c 1-16)
    root_cache="$cache/boot-root-$key"
    [ -f "$root_cache/ready" ] && return 0
    rm -rf "$root_cache" && mkdir -p "$root_cache"
    echo "$sources" >"$root_cache/sources.list"
    say "making a Debian root with ${packages[*]}"
    if ! mmdebstrap --variant=minbase --include="$(IFS=,; echo "${packages[*]}")" \
        "$(. /etc/os-release && echo "$VERSION_CODENAME")" "$root_cache/root" \
        "$root_cache/sources.list" >"$work/mmdebstrap.log" 2>&1; then
        say "mmdebstrap failed:"
        tail -n 30 "$work/mmdebstrap.log"
        return 1
    fi
    touch "$root_cache/ready"
    find "$cache" -mindepth 1 -maxdepth 1 -name 'boot-root-*' ! -path "$root_cache" \
        -exec rm -rf {} +
}

# The service's card key: a key file beside the conffile, root's alone, handed to the service as
# a credential and named by the conffile, as docs/SERVICE.md has an administrator set it up.
# Writes what boot-checks.sh needs to judge it: the settings file, the key file and the key's
# bytes in a command.
set_up_key() {
    in_root install -m 600 /dev/null /etc/tk318/card-key
    echo "$CARD_KEY" >"$root/etc/tk318/card-key"
    mkdir -p "$root/etc/systemd/system/tk318ctl-watch.service.d"
    printf '[Service]\nLoadCredential=card-key:/etc/tk318/card-key\n' \
        >"$root/etc/systemd/system/tk318ctl-watch.service.d/card-key.conf"
    sed -i 's/^#key-file = card-key$/key-file = card-key/' "$root/etc/tk318/tk318ctl.conf"
    grep -qx 'key-file = card-key' "$root/etc/tk318/tk318ctl.conf" ||
        { say "the conffile has no key-file line to set"; return 1; }
    cat >"$root/etc/tk318-boot-checks.conf" <<END
settings_file=/etc/tk318/tk318ctl.conf
key_file=/etc/tk318/card-key
key_bytes="$(echo "$CARD_KEY" | sed -E 's/(..)/\1 /g; s/ $//')"
END
}

# A copy of the cached root with the package installed by apt, the service enabled and
# configured, the virtual reader and the checks, made into an ext4 disk image.
prepare_root() {
    local name size
    rm -rf "$root"
    cp -a "$root_cache/root" "$root"
    name=$(basename "$deb")
    cp "$deb" "$root/tmp/$name"
    if ! in_root apt-get install -y -q --no-install-recommends "/tmp/$name" >"$work/apt.log" 2>&1; then
        say "apt could not install $name:"
        cat "$work/apt.log"
        return 1
    fi
    rm "$root/tmp/$name"
    set_up_key
    mkdir -p "$root/usr/lib/modules"
    cp -a "$modules_tree/lib/modules/$kernel_release" "$root/usr/lib/modules/"
    install -m 755 "$reader" "$root/usr/bin/tk318-virtual-reader"
    install -m 755 "$repo_root/tests/vm/boot-checks.sh" "$root/usr/local/bin/boot-checks.sh"
    install -m 644 "$repo_root/tests/vm/checks-common.sh" "$root/usr/local/bin/checks-common.sh"
    install -m 644 "$repo_root"/tests/vm/tk318-boot-{reader,checks}.service "$root/etc/systemd/system/"
    install -m 644 "$repo_root/tests/vm/tk318-boot-hold.rules" \
        "$root/etc/udev/rules.d/59-tk318-boot-hold.rules"
    in_root systemctl enable -q tk318ctl-watch.service tk318-boot-reader.service \
        tk318-boot-checks.service
    in_root systemctl mask -q serial-getty@ttyS0.service
    # Not a first boot: that would apply the presets, which may enable what we did not.
    head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$root/etc/machine-id"
    size=$(($(du -sm "$root" | cut -f 1) + 256))
    rm -f "$work/root.img"
    mkfs.ext4 -q -F -L root -d "$root" "$work/root.img" "${size}M"
    rm -rf "$root"
}

started=$EPOCHREALTIME
"$repo_root/scripts/install-deps.sh" qemu-system-x86 busybox-static cpio mmdebstrap e2fsprogs kmod
exec 9>"$cache/lock"
flock 9 # runs from other build folders share the cache
fetch_kernel
make_modules_tree
make_root
exec 9>&-
prepare_root
build_initramfs
say "the root is ready after $(seconds_since "$started") s"

run_disk_checks tk318-boot systemd.show_status=1
