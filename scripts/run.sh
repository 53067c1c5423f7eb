#!/usr/bin/env bash
# Installs what is needed, builds, and starts tk318-config.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target tk318-config
# Outside a desktop session (as root, over ssh) no runtime directory is set and Qt says so on
# every start; a private one (mode 0700, as Qt wants), gone with the window, keeps that quiet.
if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
    exec build/default/app/tk318-config "$@"
fi
XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tk318-config-runtime.XXXXXX")
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
build/default/app/tk318-config "$@"
