#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that building, running and testing need.
# Quick when everything is there already; uses sudo when not run as root.
# Packages named as arguments are installed instead of the whole list.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang
    qt6-base-dev libhidapi-dev libudev-dev libgtest-dev libcli11-dev
    qt6-tools-dev qt6-l10n-tools  # the window's catalogue: Qt's CMake for it, lupdate, lrelease
    fonts-wqy-microhei
    xvfb xauth imagemagick
    at-spi2-core dbus python3-pyatspi  # the Desktop test reads the window over an accessibility bus
    qt6-wayland sway wtype xwayland  # the Wayland test: Qt's plugin, a headless compositor, keys
    qemu-system-x86 busybox-static cpio
    udev desktop-file-utils appstream dpkg-dev file  # install rules, their validators, the .deb
    systemd  # systemd-analyze, for the service's unit
    bash-completion help2man man-db lintian  # completion, manual pages, the package's checks
)
# Installed where the release and the architecture have them: systemd-dev holds udev.pc from
# Debian 13 on (before, udev did), which names udev's directory; libclang-rt-dev, clang's
# sanitizer and fuzzer runtime (only recommended by clang), is not built for armhf.
where_available=(systemd-dev libclang-rt-dev)
if [ $# -gt 0 ]; then
    packages=("$@")
    where_available=()
fi

installed() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null | grep -qx installed; }
available() { apt-cache show --no-all-versions "$1" >/dev/null 2>&1; }
# Images often ship without package lists: then apt knows no package, and only an update can
# tell whether the release has one.
lists_fetched() { compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; }
missing=()
unknown=() # of where_available: neither installed nor known to apt's package lists
for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
done
for package in "${where_available[@]}"; do
    installed "$package" && continue
    if available "$package"; then
        missing+=("$package")
    else
        unknown+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && { [ ${#unknown[@]} -eq 0 ] || lists_fetched; } && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -q
# Package lists older than the update, or none, may not have known them.
for package in "${unknown[@]}"; do
    ! available "$package" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
