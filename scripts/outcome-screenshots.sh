#!/usr/bin/env bash
# Makes docs/set-success.png and docs/set-failed.png: the dialog with the outcome box of a Set,
# on an emulated reader, on a virtual X display (Xvfb). Run after a build with the default
# preset (or name another build directory in TK318_BUILD_DIR); needs xvfb and xauth.
set -euo pipefail
cd "$(dirname "$0")/.."

mkdir -p docs
xvfb-run -a -s "-screen 0 1024x768x24" \
    "${TK318_BUILD_DIR:-build/default}/tests/ui/tk318_outcome_screenshots" docs
