#!/usr/bin/env bash
# Installs what is needed, builds, and runs the benchmark, which prints its table (Markdown):
# every figure beside what it is measured against in the same run, and the goal it has.
# Valgrind counts the start's instructions, which the machine's other work leaves alone.
# With no display it runs on a virtual X server, so that the window system is a real one
# (xcb); `QT_QPA_PLATFORM=offscreen scripts/bench.sh` measures without any.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/install-deps.sh valgrind
cmake --preset default
cmake --build --preset default --target tk318_bench

echo "Machine: $(nproc) cores,$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2), Linux $(uname -r)"
bench=build/default/bench/tk318_bench
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$bench"
fi
exec "$bench"
