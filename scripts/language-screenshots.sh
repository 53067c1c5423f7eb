#!/usr/bin/env bash
# Makes docs/window-languages.png: the window connected to its emulated reader in Chinese, its
# own face, beside it in English, on a virtual X display (Xvfb). Run after a build with the
# default preset (or name another build directory in TK318_BUILD_DIR); needs xvfb, xauth and
# imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${TK318_SCREENSHOT_DISPLAY:-}" ]; then
    exec env TK318_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
build=${TK318_BUILD_DIR:-build/default}
work=$(mktemp -d)
app=
trap '[ -z "$app" ] || kill "$app" 2>/dev/null; rm -rf "$work"' EXIT
for language in zh_CN en; do
    # The window driver of the tests presses 连接 and leaves the window open.
    LD_PRELOAD="$build/tests/ui/libtk318_window_driver.so" TK318_WINDOW_DRIVER=connect \
        "$build/app/tk318-config" --emulate --lang "$language" >/dev/null &
    app=$!
    sleep 2
    import -window "TK318 Config-CN" "$work/$language.png"
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=
done
mkdir -p docs
/usr/bin/convert "$work/zh_CN.png" -size 16x1 xc:white "$work/en.png" +append +repage \
    docs/window-languages.png
