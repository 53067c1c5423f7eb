#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: plain, under the sanitizers, the
# package's checks, and the fuzzers for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# The plain build first, so that an ordinary failure shows fast; then the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer; then the .deb is
# built and checked as Debian would (lintian, the validators); then the fuzzers.
for preset in default asan tsan; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
scripts/package.sh
tests/install/check-package.sh build/default/tk318-config_*_amd64.deb
scripts/fuzz.sh
