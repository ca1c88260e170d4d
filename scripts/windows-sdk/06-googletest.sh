#!/bin/bash
# GoogleTest/GoogleMock from `apt-get source googletest` (1.12.1); static libraries, as Debian ships them.
set -euo pipefail
. "$(dirname "$0")/env.sh"
B=$BLD/googletest
cmake -G Ninja -S "$SRC/googletest" -B "$B" \
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
$NICE cmake --build "$B" -j"$JOBS"
cmake --install "$B"
