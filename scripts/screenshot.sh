#!/usr/bin/env bash
# Makes docs/screenshot.png: the window as it opens, on a virtual X display (Xvfb).
# Run after a build with the default preset (or name another build directory in
# TK318_BUILD_DIR); needs xvfb, xauth and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${TK318_SCREENSHOT_DISPLAY:-}" ]; then
    exec env TK318_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
"${TK318_BUILD_DIR:-build/default}/app/tk318-config" &
app=$!
trap 'kill $app' EXIT
mkdir -p docs
# Without its window, import would wait for one to be picked by hand: let the window come up.
sleep 2
import -window "TK318 Config-CN" docs/screenshot.png
