#!/usr/bin/env bash
# Installs what is needed, builds, and runs the benchmark, which prints its table (Markdown):
# every figure beside what it is measured against in the same run, and the goal it has.
# Valgrind counts the start's instructions, which the machine's other work leaves alone.
# With no display it runs on a virtual X server, so that the window system is a real one
# (xcb); `QT_QPA_PLATFORM=offscreen scripts/bench.sh` measures without any.
# `scripts/bench.sh --vm` runs the many-readers benchmark instead, in the VM of the VM checks:
# tk318ctl against 1 to 64 uhid readers and 1 to 4 USB gadget readers, a table for each.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --vm ]; then
    scripts/install-deps.sh
    cmake --preset default
    cmake --build --preset default --target tk318ctl tk318-virtual-reader tk318_vm_checks
    build=build/default
    for transport in uhid usb; do
        tests/vm/run-vm-checks.sh --suite bench --transport "$transport" \
            --checks "$build/tests/vm/tk318_vm_checks" \
            --reader "$build/tools/virtual-reader/tk318-virtual-reader" \
            --ctl "$build/cli/tk318ctl" --work "$build/tests/vm/bench-work-$transport"
    done
    exit 0
fi
[ $# -eq 0 ] || { echo "usage: $0 [--vm]" >&2; exit 2; }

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
