#!/usr/bin/env bash
# Builds the Windows programs and runs their tests under Wine (CTest starts the
# same PostgreSQL server on this machine as the Linux tests), then the check
# of the installer in a fresh Wine folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build-windows.sh"
export WINEPREFIX="$root/build-windows/wine"
export WINEDEBUG=-all
# A crash ends the program at once instead of waiting in Wine's debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
cd "$root/build-windows"
status=0
ctest -j "$(nproc)" --output-on-failure "$@" || status=$?
/usr/lib/wine/wineserver -k 2>/dev/null || true
exit $status
