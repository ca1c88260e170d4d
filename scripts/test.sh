#!/usr/bin/env bash
# Installs, builds and runs every test: the Linux build's (CTest starts its own
# PostgreSQL server), then the Windows build's under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
(cd "$root/build" && ctest -j "$(nproc)" --output-on-failure "$@")
bash "$root/scripts/test-windows.sh"
