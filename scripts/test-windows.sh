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
# Under Wine a test program now and then stops answering, even after its
# verdict (seen once or twice in a full run, a different test each time): one
# that runs out of time gets one more try. A test that fails is never retried.
ctest -j "$(nproc)" --output-on-failure --repeat after-timeout:2 "$@" || status=$?
/usr/lib/wine/wineserver -k 2>/dev/null || true
exit $status
