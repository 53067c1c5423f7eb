#!/usr/bin/env bash
# The Windows build on a real kernel's HID stack, through wine: a Debian 13 root with wine 10
# and udev boots under QEMU from a virtio disk, with a virtual reader on uhid. wine's HID bus
# driver (winebus.sys) hands the reader's hidraw node to Windows programs, and wine-checks.sh
# runs tk318_wine_hid_checks.exe and, when given, tk318ctl.exe against it, printing one PASS,
# FAIL or LIMIT line per check on the serial console, which decides this script's exit status.
# A LIMIT line is a step that wine does not carry as Windows does; it fails nothing.
#
# usage: run-wine-checks.sh --checks EXE --reader PATH [--ctl EXE] [--work DIR] [--cache DIR]
#   --checks  tk318_wine_hid_checks.exe, from the windows or windows-without-qt build; the
#             mingw-w64 runtime DLLs it imports are copied beside it
#   --reader  the tk318-virtual-reader program, a Linux build, copied into the root
#   --ctl     tk318ctl.exe, copied with everything in its folder and the mingw-w64 runtime DLLs
#             it imports; its list and set --all are tried. The one in the zip's folder
#             (build/windows/package/tk318-config-VERSION/) has every other DLL it needs beside it
#   --work    where the root's disk image and the console log go (default: a new temporary folder)
#   --cache   where the kernel and the wine root are kept between runs
#             (default: ${XDG_CACHE_HOME:-~/.cache}/tk318-config/vm)
# Runs as root (through sudo otherwise): the root is made with mmdebstrap. The kernel is this
# machine's release's own. TK318_VM_ACCEL=tcg skips the KVM attempt.
set -euo pipefail

readonly VM_TIMEOUT=300 # seconds for one boot, from start to power-off
readonly SUITE=trixie   # Debian 13: wine 10, whose HID bus hands hidraw nodes over
readonly ROOT_PACKAGES=(udev kmod wine wine64)
readonly TRIPLET=x86_64-w64-mingw32

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
checks= reader= ctl= work=
cache="${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/tk318-config/vm"
# shellcheck source=tests/vm/vm-host.sh
source "$repo_root/tests/vm/vm-host.sh"
# shellcheck source=tests/vm/disk-boot.sh
source "$repo_root/tests/vm/disk-boot.sh"

usage() {
    echo "usage: $0 --checks EXE --reader PATH [--ctl EXE] [--work DIR] [--cache DIR]" >&2
    exit 2
}
while [ $# -ge 2 ]; do
    case "$1" in
    --checks) checks=$(realpath "$2") ;;
    --reader) reader=$(realpath "$2") ;;
    --ctl) ctl=$(realpath "$2") ;;
    --work) work=$2 ;;
    --cache) cache=$2 ;;
    *) usage ;;
    esac
    shift 2
done
[ $# -eq 0 ] && [ -f "$checks" ] && [ -x "$reader" ] && { [ -z "$ctl" ] || [ -f "$ctl" ]; } || usage
[ -n "$work" ] || work=$(mktemp -d)
mkdir -p "$work" "$cache"
work=$(realpath "$work") cache=$(realpath "$cache")
if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=TK318_VM_ACCEL "$0" --checks "$checks" --reader "$reader" \
        ${ctl:+--ctl "$ctl"} --work "$work" --cache "$cache"
fi
# Under TCG, QEMU's max model kills every wine process with a kernel oops at its return from
# the kernel (iretq); the plain 64-bit model runs wine.
modules=("${UHID_MODULES[@]}") minimum_linux=0 guest=wine vm_timeout=$VM_TIMEOUT tcg_cpu=qemu64
finished_line='^tk318-wine: checks exited' began_line='^tk318-wine: '
root="$work/root"

# The suite's sources on the mirror that serves this machine's own release.
suite_sources() {
    local codename mirror security
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' |
        awk -v release="$codename" '$2 == release { print $1; exit }')
    security=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' |
        awk -v release="$codename-security" '$2 == release { print $1; exit }')
    [ -n "$mirror" ] || return 0
    echo "deb $mirror $SUITE main"
    echo "deb $mirror $SUITE-updates main"
    [ -z "$security" ] || echo "deb $security $SUITE-security main"
}

# Sets root_cache to a Debian 13 root (minbase and ROOT_PACKAGES) with a wine prefix made in
# it, once for these sources and packages; a root made for others is removed.
make_wine_root() {
    local sources key
    sources=$(suite_sources)
    [ -n "$sources" ] || { say "apt knows no mirror of this machine's release"; return 1; }
    key=$(printf '%s\n' "$sources" "${ROOT_PACKAGES[@]}" | sha256sum | cut -c 1-16)
    root_cache="$cache/wine-root-$key"
    [ -f "$root_cache/ready" ] && return 0
    rm -rf "$root_cache" && mkdir -p "$root_cache"
    echo "$sources" >"$root_cache/sources.list"
    say "making a Debian $SUITE root with ${ROOT_PACKAGES[*]}"
    if ! mmdebstrap --variant=minbase --aptopt='APT::Install-Recommends "false"' \
        --include="$(IFS=,; echo "${ROOT_PACKAGES[*]}")" "$SUITE" "$root_cache/root" \
        "$root_cache/sources.list" >"$work/mmdebstrap.log" 2>&1; then
        say "mmdebstrap failed:"
        tail -n 30 "$work/mmdebstrap.log"
        return 1
    fi
    # Made here once rather than at each boot; its wineserver is waited for before the copy.
    root="$root_cache/root"
    if ! in_root env -i HOME=/root PATH=/usr/bin WINEPREFIX=/root/.wine WINEDEBUG=-all \
        sh -c 'wineboot --init && wineserver --wait' >"$work/wineboot.log" 2>&1; then
        say "wineboot failed:"
        tail -n 30 "$work/wineboot.log"
        return 1
    fi
    root="$work/root"
    touch "$root_cache/ready"
    find "$cache" -mindepth 1 -maxdepth 1 -name 'wine-root-*' ! -path "$root_cache" \
        -exec rm -rf {} +
}

# The mingw-w64 runtime DLLs that the program imports, copied beside it in the folder.
copy_runtime() { # program, folder
    local dirs name dir
    dirs=("$(dirname "$($TRIPLET-g++-posix -print-file-name=libstdc++-6.dll)")" "/usr/$TRIPLET/lib")
    while read -r name; do
        for dir in "${dirs[@]}"; do
            [ ! -f "$dir/$name" ] || { cp "$dir/$name" "$2/"; break; }
        done
    done < <($TRIPLET-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p')
}

# A copy of the cached root with the modules, the reader, the checks as its init and the
# Windows programs in /opt/tk318, made into an ext4 disk image.
prepare_root() {
    local size opt="$root/opt/tk318"
    rm -rf "$root"
    cp -a "$root_cache/root" "$root"
    mkdir -p "$root/usr/lib/modules" "$opt" "$root/usr/local/lib/tk318"
    cp -a "$modules_tree/lib/modules/$kernel_release" "$root/usr/lib/modules/"
    install -m 755 "$reader" "$root/usr/bin/tk318-virtual-reader"
    install -m 644 "$repo_root/tests/vm/checks-common.sh" "$root/usr/local/lib/tk318/"
    install -m 755 "$repo_root/tests/vm/wine-checks.sh" "$root/sbin/init"
    cp "$checks" "$opt/tk318_wine_hid_checks.exe"
    copy_runtime "$checks" "$opt"
    if [ -n "$ctl" ]; then
        cp -r "$(dirname "$ctl")/." "$opt/"
        [ "$(basename "$ctl")" = tk318ctl.exe ] || cp "$ctl" "$opt/tk318ctl.exe"
        copy_runtime "$ctl" "$opt"
    fi
    size=$(($(du -sm "$root" | cut -f 1) + 256))
    rm -f "$work/root.img"
    mkfs.ext4 -q -F -L root -d "$root" "$work/root.img" "${size}M"
    rm -rf "$root"
}

started=$EPOCHREALTIME
"$repo_root/scripts/install-deps.sh" qemu-system-x86 busybox-static cpio mmdebstrap e2fsprogs kmod
command -v "$TRIPLET-objdump" >/dev/null || "$repo_root/scripts/install-deps.sh" binutils-mingw-w64-x86-64
exec 9>"$cache/lock"
flock 9 # runs from other build folders share the cache
fetch_kernel
make_modules_tree
make_wine_root
exec 9>&-
prepare_root
build_initramfs
say "the root is ready after $(seconds_since "$started") s"

run_disk_checks tk318-wine
