#!/usr/bin/env bash
# Cross-builds Oplever for Windows (x86_64, MinGW-w64) into build-windows/:
# the programs, the test programs and the installer
# build-windows/oplever-<version>-setup.exe.
#
# The cross SDK (Qt, SQLite, libtiff, OpenSSL, libpq, GoogleTest for Windows)
# comes from OPLEVER_WINSDK_ARCHIVE, else ../shared/winsdk/oplever-mingw-sdk.tar.xz,
# else the one scripts/build-windows-sdk.sh made; it is unpacked once into
# build-windows/winsdk. Nothing is downloaded but Debian's packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-windows"
bash "$root/scripts/install-deps.sh" --windows

archive=${OPLEVER_WINSDK_ARCHIVE:-}
for candidate in "$root/../shared/winsdk/oplever-mingw-sdk.tar.xz" \
                 "$root/build-windows/winsdk-rebuilt/oplever-mingw-sdk.tar.xz"; do
  if [[ -z $archive && -f $candidate ]]; then archive=$candidate; fi
done
if [[ -z $archive || ! -f $archive ]]; then
  echo "build-windows: no Windows SDK found. Make one (about an hour) with" >&2
  echo "  bash scripts/build-windows-sdk.sh" >&2
  echo "or set OPLEVER_WINSDK_ARCHIVE to an oplever-mingw-sdk.tar.xz." >&2
  exit 1
fi
sdk="$out/winsdk"
stamp="$out/winsdk.from"
want="$(readlink -f "$archive") $(stat -c '%s %Y' "$archive")"
if [[ ! -f $stamp || $(cat "$stamp") != "$want" ]]; then
  echo "build-windows: unpacking $archive"
  rm -rf "$sdk" && mkdir -p "$out"
  tar -xJf "$archive" -C "$out"
  echo "$want" > "$stamp"
fi

# Wine's own folder for the build and its tests, made once.
export WINEPREFIX="$out/wine"
export WINEDEBUG=-all
# No Mono or Gecko download offers, and a crash ends a program at once.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "build-windows: preparing Wine in $WINEPREFIX"
  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w || true
fi

cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$sdk/toolchain-mingw64.cmake" \
  -DCMAKE_PREFIX_PATH="$sdk/prefix" >/dev/null
cmake --build "$out" -j "$(nproc)"
