#!/bin/bash
# libtiff from `apt-get source tiff` (4.5.0, Debian patches applied by dpkg-source).
# Codecs built in: none, CCITT G3/G4, LZW, PackBits, ThunderScan, NeXT, LogLuv, Deflate (zlib), PixarLog.
# Off: JPEG/old-JPEG, WebP, ZSTD, LZMA, JBIG, LERC, libdeflate (their libraries are not in the SDK).
set -euo pipefail
. "$(dirname "$0")/env.sh"
B=$BLD/tiff
cmake -G Ninja -S "$SRC/tiff" -B "$B" \
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
  -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF \
  -Dzlib=ON -Djpeg=OFF -Dold-jpeg=OFF -Dwebp=OFF -Dzstd=OFF -Dlzma=OFF -Djbig=OFF \
  -Dlerc=OFF -Dlibdeflate=OFF -Dsphinx=OFF -Dtiff-opengl=OFF
$NICE cmake --build "$B" -j"$JOBS"
cmake --install "$B"
