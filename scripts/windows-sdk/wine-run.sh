#!/bin/sh
# Runs a cross-built Windows program under Debian's wine64 with the SDK's DLLs on its search path
# (WINEPATH), so the .exe needs no DLLs copied beside it. Qt finds its plugins from Qt6Core.dll's
# place (prefix/bin -> prefix/plugins). Used as CMAKE_CROSSCOMPILING_EMULATOR by the toolchain file.
here=$(dirname "$(readlink -f "$0")")
bin=$(printf 'Z:%s/prefix/bin' "$here" | tr / '\\')
export WINEPATH="$bin${WINEPATH:+;$WINEPATH}"
export WINEDEBUG="${WINEDEBUG:--all}"
# A wineserver (and the Wine services it starts) launched by wine64 itself keeps the caller's
# stdout pipe open for seconds after the program ends, so CMake's execute_process
# (gtest_discover_tests) times out. Start the server detached and persistent (120 s after its last
# client) and, when it was not running, bring the services up with all output going to /dev/null.
if /usr/lib/wine/wineserver -p120 </dev/null >/dev/null 2>&1; then
  /usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1
fi
exec /usr/lib/wine/wine64 "$@"
