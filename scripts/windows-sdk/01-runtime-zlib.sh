#!/bin/bash
# MinGW runtime DLLs (posix thread model) and Debian's prebuilt MinGW zlib (libz-mingw-w64-dev),
# copied into the prefix so that the prefix alone, with Debian's mingw-w64 compilers, is the SDK.
set -euo pipefail
. "$(dirname "$0")/env.sh"
G=$(dirname "$($CXX_W -print-libgcc-file-name)")
cp -v "$G"/libstdc++-6.dll "$G"/libgcc_s_seh-1.dll /usr/"$HOST"/lib/libwinpthread-1.dll "$PREFIX/bin/"
cp -v /usr/"$HOST"/include/zlib.h /usr/"$HOST"/include/zconf.h "$PREFIX/include/"
cp -v /usr/"$HOST"/lib/libz.dll.a "$PREFIX/lib/"
cp -v /usr/"$HOST"/lib/zlib1.dll "$PREFIX/bin/"
cat > "$PREFIX/lib/pkgconfig/zlib.pc" <<PC
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library (Debian libz-mingw-w64)
Version: $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev | cut -d+ -f1)
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
PC
