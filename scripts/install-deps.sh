#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that building, running and testing need.
# Quick when everything is there already; uses sudo when not run as root.
# Packages named as arguments are installed instead of the whole list.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang
    libclang-rt-dev  # clang's sanitizer and fuzzer runtime, only recommended by clang
    qt6-base-dev libhidapi-dev libudev-dev libgtest-dev libcli11-dev
    fonts-wqy-microhei
    xvfb xauth imagemagick
    qt6-wayland sway wtype  # the Wayland test: Qt's platform plugin, a headless compositor, keys
    qemu-system-x86 busybox-static cpio
    udev desktop-file-utils appstream dpkg-dev file  # install rules, their validators, the .deb
    systemd  # systemd-analyze, for the service's unit
    bash-completion help2man man-db lintian  # completion, manual pages, the package's checks
)
[ $# -eq 0 ] || packages=("$@")

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
