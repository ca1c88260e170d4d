#!/usr/bin/env bash
# Installs, builds and runs every test (CTest starts its own PostgreSQL server).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
cd "$root/build"
ctest -j "$(nproc)" --output-on-failure "$@"
