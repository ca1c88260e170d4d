# shellcheck shell=bash disable=SC2034 # the steps use these
# Common settings of the SDK steps; sourced by each NN-*.sh. Everything lives below $SDK
# (scripts/build-windows-sdk.sh sets it); any of these may be set beforehand.
: "${SDK:?set SDK to the SDK folder (scripts/build-windows-sdk.sh does)}"
mkdir -p "$SDK" && SDK=$(cd "$SDK" && pwd)
: "${PREFIX:=$SDK/prefix}"       # everything cross-built is installed here
: "${SRC:=$SDK/work/src}"        # unpacked Debian source packages, one folder per package
: "${BLD:=$SDK/work/build}"      # build trees
: "${JOBS:=2}"
: "${NICE:=nice -n 10}"
HOST=x86_64-w64-mingw32
CC_W=$HOST-gcc-posix
CXX_W=$HOST-g++-posix
TOOLCHAIN=$SDK/toolchain-mingw64.cmake
export WINEDEBUG=-all
# pkg-config sees only the SDK's own .pc files, never the host's.
export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig PKG_CONFIG_PATH=
mkdir -p "$PREFIX"/{bin,include,lib/pkgconfig} "$BLD"

# The toolchain file and the Wine runner sit beside prefix/: the toolchain file finds the prefix
# from its own place, so the SDK can be unpacked anywhere.
_here=$(dirname "${BASH_SOURCE[0]}")
cmp -s "$_here/toolchain-mingw64.cmake" "$TOOLCHAIN" ||
  install -m644 "$_here/toolchain-mingw64.cmake" "$TOOLCHAIN"
cmp -s "$_here/wine-run.sh" "$SDK/wine-run.sh" || install -m755 "$_here/wine-run.sh" "$SDK/wine-run.sh"

