#!/usr/bin/env bash
# Builds and tests this tree for arm64 or armhf (small ARM boards at a door or a kiosk) on an
# amd64 machine, as root: in a Debian 13 root that holds the cross compiler and the target's
# libraries, it builds the cross-ARCH preset into build/cross-ARCH of this tree, runs its tests
# under qemu-user (all but the vm and stress labels; the desktop tests' Xvfb and sway are the
# build machine's), makes the .deb, checks it as scripts/test.sh checks amd64's, and has apt
# find what scripts/install-deps.sh asks for and what the package depends on as on a machine
# of ARCH with nothing installed.
# The sanitizers, the fuzzers and the VM checks are amd64's only: scripts/test.sh runs them.
#
# usage: cross-check.sh arm64|armhf
# The root is made once with mmdebstrap and kept as a tarball in
# ${XDG_CACHE_HOME:-~/.cache}/tk318-config/, named after what it holds; each run unpacks a
# fresh copy, which is deleted at the end. CMAKE_BUILD_PARALLEL_LEVEL and CI are passed on.
set -euo pipefail

readonly SUITE=trixie
usage() {
    echo "usage: $0 arm64|armhf" >&2
    exit 2
}
in_root=false
if [ "${1:-}" = --in-root ]; then # how the script runs itself in the root
    in_root=true
    shift
fi
[ $# -eq 1 ] || usage
case "$1" in
arm64 | armhf) arch=$1 ;;
*) usage ;;
esac
readonly ARCH=$arch
[ "$(id -u)" -eq 0 ] || exec sudo "$0" "$@"
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# In the root: the build, its tests, the package and its checks.
check_in_root() {
    cd "$repo"
    cmake --preset "cross-$ARCH"
    cmake --build --preset "cross-$ARCH"
    ctest --preset "cross-$ARCH"
    cpack --config "build/cross-$ARCH/CPackConfig.cmake" -B "build/cross-$ARCH"
    local deb
    deb=$(ls "build/cross-$ARCH"/tk318-config_*_"$ARCH".deb)
    tests/install/check-package.sh "$deb"

    # apt and dpkg as on a machine of ARCH with nothing installed, apt only simulating: what
    # scripts/install-deps.sh asks for there, and the package's dependencies, are all found.
    local machine=/tmp/$ARCH-machine
    mkdir -p "$machine/dpkg"
    : >"$machine/dpkg/status"
    cat >"$machine/apt.conf" <<END
APT::Architecture "$ARCH";
APT::Architectures { "$ARCH"; };
Dir::State::status "$machine/dpkg/status";
APT::Get::Simulate "true";
END
    export APT_CONFIG=$machine/apt.conf DPKG_ADMINDIR=$machine/dpkg
    scripts/install-deps.sh >"$machine/install-deps.log" ||
        { cat "$machine/install-deps.log"; return 1; }
    echo "cross-check: scripts/install-deps.sh finds all it installs on $ARCH"
    apt-get install -q "./$deb" >"$machine/resolved" || { cat "$machine/resolved"; return 1; }
    grep -q "^Inst tk318-config " "$machine/resolved"
    echo "cross-check: apt resolves the dependencies of $deb on $ARCH"
}
if $in_root; then
    check_in_root
    exit
fi

# What the build, the tests and the package's checks need: the build machine's tools, Qt's
# host tools with their CMake files, and the target's libraries.
packages=(
    crossbuild-essential-"$ARCH" cmake ninja-build pkg-config qemu-user
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools libcli11-dev
    qt6-base-dev:"$ARCH" libhidapi-dev:"$ARCH" libudev-dev:"$ARCH" libgtest-dev:"$ARCH"
    fonts-wqy-microhei udev systemd systemd-dev desktop-file-utils appstream dpkg-dev file
    bash-completion help2man man-db lintian
    xvfb xauth sway wtype xwayland qt6-wayland:"$ARCH"  # the desktop tests: servers run natively
)

cache=${XDG_CACHE_HOME:-$HOME/.cache}/tk318-config
key=$(printf '%s\n' "$SUITE" "$ARCH" "${packages[@]}" | sha256sum | cut -c1-12)
tarball=$cache/cross-$SUITE-$ARCH-$key.tar.zst

make_tarball() {
    command -v mmdebstrap >/dev/null || "$repo/scripts/install-deps.sh" mmdebstrap
    command -v zstd >/dev/null || "$repo/scripts/install-deps.sh" zstd
    mkdir -p "$cache"
    local include part=$cache/.cross-$SUITE-$ARCH-$key.tar.zst
    include=$(IFS=,; echo "${packages[*]}")
    echo "cross-check: making the $SUITE root for $ARCH in $tarball"
    rm -f "$part"
    mmdebstrap --variant=apt --architectures="amd64,$ARCH" --include="$include" \
        --aptopt='APT::Install-Recommends "false"' --skip=cleanup/apt/lists "$SUITE" "$part" \
        "deb http://deb.debian.org/debian $SUITE main" \
        "deb http://deb.debian.org/debian $SUITE-updates main" \
        "deb http://deb.debian.org/debian-security $SUITE-security main"
    mv "$part" "$tarball"
    # Roots made for an older package list are of no more use.
    find "$cache" -maxdepth 1 -name "cross-$SUITE-$ARCH-*.tar.zst" ! -path "$tarball" -delete
}
echo "cross-check: $ARCH: the build, its tests under qemu-user (not the vm and stress labels)" \
    "and the package; the sanitizers, the fuzzers and the VM checks are amd64's (scripts/test.sh)"
[ -f "$tarball" ] || make_tarball

root=$(mktemp -d "${TMPDIR:-/tmp}/tk318-cross-$ARCH.XXXXXX")
clean_up() {
    # --one-file-system: nothing of the tree, /dev, /proc or /sys can go with it.
    rm -rf --one-file-system "$root"
}
trap clean_up EXIT
tar --zstd -xf "$tarball" -C "$root"
cp /etc/resolv.conf "$root/etc/"

passed_on=()
for name in CMAKE_BUILD_PARALLEL_LEVEL CI; do
    [ -z "${!name:-}" ] || passed_on+=("$name=${!name}")
done
# In a mount namespace of its own, so that no mount outlives the run. The root is a mount
# point, so that the tests can make namespaces of their own inside.
unshare --mount --propagation private bash -c '
    set -e
    root=$1 repo=$2
    shift 2
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --rbind /dev "$root/dev"
    mkdir -p "$root$repo"
    mount --bind "$repo" "$root$repo"
    exec chroot "$root" "$@"' bash "$root" "$repo" /usr/bin/env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "${passed_on[@]}" \
    "$repo/scripts/cross-check.sh" --in-root "$ARCH"
echo "cross-check: $ARCH passed"
