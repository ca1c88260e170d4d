#!/bin/bash
# OpenSSL from `apt-get source openssl` (3.0.20): shared libcrypto-3-x64.dll and libssl-3-x64.dll,
# with assembler (perlasm mingw64 flavour, assembled by binutils); no apps, tests or engines.
# The build tree is made afresh each time: OpenSSL's Configure does not take a second run well.
set -euo pipefail
. "$(dirname "$0")/env.sh"
B=$BLD/openssl
rm -rf "$B"; mkdir -p "$B"; cd "$B"
"$SRC/openssl/Configure" mingw64 --cross-compile-prefix="$HOST-" CC=gcc-posix CXX=g++-posix \
  --prefix="$PREFIX" --libdir=lib --openssldir="C:/Program Files/Common Files/SSL" \
  shared no-tests no-engine no-legacy no-module no-dso no-capieng
$NICE make -j"$JOBS" build_libs
make install_dev install_runtime_libs
