#!/usr/bin/env bash
# Installs what is needed, builds, and starts tk318-config.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target tk318-config
exec scripts/start-window.sh build/default/app/tk318-config "$@"
