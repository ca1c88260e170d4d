#!/bin/bash
# Tidies the prefix and packs the SDK (toolchain file, Wine runner, notes, build scripts, prefix)
# as $SDK/oplever-mingw-sdk.tar.xz, below a top folder winsdk/ whatever $SDK is called.
set -euo pipefail
. "$(dirname "$0")/env.sh"
here=$(cd "$(dirname "$0")" && pwd)
# PostgreSQL installs libpq.dll into lib/ as well as bin/; only bin/ is needed.
rm -f "$PREFIX/lib/libpq.dll"
# Debian's MinGW runtime DLLs carry debug info (libstdc++-6.dll: 23 MiB); strip all DLLs.
find "$PREFIX" -name '*.dll' -exec "$HOST-strip" --strip-unneeded {} +
# pkg-config files: relative to their own folder, so the SDK can be unpacked anywhere.
sed -i "s#$PREFIX#\${pcfiledir}/../..#g" "$PREFIX"/lib/pkgconfig/*.pc
# Qt's toolchain file chain-loads ours by its absolute path at build time; make it relative
# (prefix/lib/cmake/Qt6 -> the SDK folder) so that qt-cmake works wherever the SDK is unpacked.
qtc=$PREFIX/lib/cmake/Qt6/qt.toolchain.cmake
if [ -f "$qtc" ]; then
  sed -i "s#\"$TOOLCHAIN\"#\"\${CMAKE_CURRENT_LIST_DIR}/../../../../toolchain-mingw64.cmake\"#" "$qtc"
fi
# The scripts that made it travel along (as the given SDK's build-scripts/ did).
if [ "$here" != "$SDK/build-scripts" ]; then
  rm -rf "$SDK/build-scripts"; mkdir -p "$SDK/build-scripts"
  cp -p "$here"/* "$SDK/build-scripts/"
fi
cp "$here/README.md" "$SDK/README.md"
cd "$SDK"
parts=(toolchain-mingw64.cmake wine-run.sh README.md build-scripts prefix)
[ -f times.log ] && parts+=(times.log)
# Written beside and renamed at the end, so a broken run leaves no half archive under the real name.
tar --owner=0 --group=0 --transform='s,^,winsdk/,S' -cf - "${parts[@]}" |
  xz -T"$JOBS" -6 >oplever-mingw-sdk.tar.xz.part
mv oplever-mingw-sdk.tar.xz.part oplever-mingw-sdk.tar.xz
ls -l "$SDK/oplever-mingw-sdk.tar.xz"
