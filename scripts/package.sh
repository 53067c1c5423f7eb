#!/usr/bin/env bash
# Installs what is needed, builds, and makes build/default/tk318-config_<version>_<architecture>.deb
# (dpkg --print-architecture: amd64, arm64, armhf, ...).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target tk318-config tk318ctl tk318_docs
cpack --config build/default/CPackConfig.cmake -B build/default
