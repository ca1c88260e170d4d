#!/bin/bash
# Makes the Wine prefix (WINEPREFIX, default ~/.wine) once: creating it takes about 20 s, which
# the first test run through wine-run.sh would otherwise spend (gtest_discover_tests times out).
set -euo pipefail
. "$(dirname "$0")/env.sh"
if [ -f "${WINEPREFIX:-$HOME/.wine}/system.reg" ]; then
  echo "Wine prefix ${WINEPREFIX:-$HOME/.wine} exists"
  exit 0
fi
DISPLAY='' /usr/lib/wine/wine64 wineboot --init </dev/null
/usr/lib/wine/wineserver -w
