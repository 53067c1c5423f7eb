#!/usr/bin/env bash
# Runs a Qt Test program on a Wayland compositor of its own (sway's headless backend, a screen of
# 1024 lines) with Qt's wayland platform, for what only a Wayland session shows.
# Usage: on-wayland.sh [--xwayland] QT-PLUGIN-DIR TEST-PROGRAM TK318-CONFIG DESKTOP-FILE [ARG...]
# The ARGs go to TEST-PROGRAM. --xwayland starts XWayland with the session and gives the program
# its DISPLAY.
# The test program of a cross build runs through the build's emulator (TK318_EMULATOR).
# The programs and the desktop entry are copied into the session's own runtime folder (0700), so
# that the session's user can read them wherever the build tree is. sway refuses root: run as
# root, the session is nobody's. Exits 77, which CTest counts as skipped, when sway, wtype or Qt's
# Wayland platform plugin is missing (or Xwayland, with --xwayland); under CI=true that is a
# failure instead.
set -euo pipefail
xwayland=false
if [ "${1:-}" = --xwayland ]; then
    xwayland=true
    shift
fi
plugin_dir=$1 test_program=$2 tk318_config=$3 desktop_file=$4

skip() {
    if [ "${CI:-}" = true ]; then
        echo "$1: the Wayland test must run in CI"
        exit 1
    fi
    echo "$1: skipped"
    exit 77
}
for program in sway swaymsg wtype; do
    command -v "$program" >/dev/null || skip "$program is not installed"
done
! $xwayland || command -v Xwayland >/dev/null || skip "Xwayland is not installed"
[ -e "$plugin_dir/platforms/libqwayland-generic.so" ] ||
    skip "Qt's Wayland platform plugin is not installed (qt6-wayland)"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || skip "setpriv is not installed"
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
fi
read -ra emulator <<<"${TK318_EMULATOR:-}"
runtime=$(mktemp -d)
sway=
trap '[ -z "$sway" ] || { kill "$sway" 2>/dev/null; wait "$sway" 2>/dev/null; }; rm -rf "$runtime"' EXIT
cp "$test_program" "$runtime/test"
cp "$tk318_config" "$runtime/tk318-config"
cp "$desktop_file" "$runtime/"
printf 'xwayland %s\noutput * resolution 1280x1024\n' "$($xwayland && echo force || echo disable)" \
    >"$runtime/sway.conf"
[ ${#as_user[@]} -eq 0 ] || chown -R nobody: "$runtime"

session=(env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK HOME="$runtime" XDG_RUNTIME_DIR="$runtime"
    XDG_CACHE_HOME="$runtime/cache" XDG_CONFIG_HOME="$runtime/config")
"${as_user[@]}" "${session[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$runtime/sway.conf" >"$runtime/sway.log" 2>&1 &
sway=$!
wayland_display= swaysock=
for _ in $(seq 100); do
    wayland_display=$(cd "$runtime" && find . -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n')
    swaysock=$(find "$runtime" -maxdepth 1 -type s -name 'sway-ipc.*.sock')
    [ -n "$wayland_display" ] && [ -n "$swaysock" ] && break
    kill -0 "$sway" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$wayland_display" ] || [ -z "$swaysock" ]; then
    echo "sway did not start:"
    cat "$runtime/sway.log"
    exit 1
fi
display=()
if $xwayland; then
    # sway's own environment names the display of the XWayland it started.
    "${as_user[@]}" "${session[@]}" SWAYSOCK="$swaysock" \
        swaymsg exec "printenv DISPLAY >$runtime/display" >/dev/null
    for _ in $(seq 100); do
        [ -s "$runtime/display" ] && break
        sleep 0.1
    done
    [ -s "$runtime/display" ] || { echo "sway named no XWayland display"; exit 1; }
    display=(DISPLAY="$(cat "$runtime/display")")
fi
# Without a session bus, Qt would look for the desktop portal on one that is not there.
"${as_user[@]}" "${session[@]}" WAYLAND_DISPLAY="$wayland_display" SWAYSOCK="$swaysock" \
    QT_QPA_PLATFORM=wayland DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/no-bus" \
    TK318_CONFIG_EXECUTABLE="$runtime/tk318-config" \
    TK318_DESKTOP_FILE="$runtime/$(basename "$desktop_file")" "${display[@]}" "${emulator[@]}" \
    "$runtime/test" "${@:5}"
