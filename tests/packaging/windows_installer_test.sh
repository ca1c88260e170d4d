#!/usr/bin/env bash
# The Windows installer, tried under Wine in a Wine folder of its own: it
# installs silently, the installed oplever.exe tells its version, creates a
# register and takes in a small folder of scans, and the uninstaller removes
# what was installed.
# Usage: windows_installer_test.sh SETUP.EXE VERSION WORK-FOLDER
set -euo pipefail
setup=$1 version=$2 work=$3
rm -rf "$work" && mkdir -p "$work/scans/K1"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
/usr/lib/wine/wineserver -w
fail() { echo "windows_installer_test: $*" >&2; exit 1; }

/usr/lib/wine/wine64 "$setup" /S '/D=C:\Oplever' >/dev/null 2>&1 || fail "the installer failed"
/usr/lib/wine/wineserver -w
drive_c="$WINEPREFIX/drive_c"
for f in oplever.exe oplever-window.exe Qt6Core.dll Qt6Widgets.dll libpq.dll sqlite3.dll \
         libtiff.dll libcrypto-3-x64.dll platforms/qwindows.dll uninstall.exe; do
  [[ -f $drive_c/Oplever/$f ]] || fail "not installed: $f"
done
[[ -f "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Oplever/Oplever.lnk" ]] ||
  fail "no Start-menu entry"

run() { /usr/lib/wine/wine64 'C:\Oplever\oplever.exe' "$@"; }
got=$(run --version | tr -d '\r')
[[ $got == *"$version"* ]] || fail "--version said: $got"
echo "installed: $got"

# A small folder of scans: one sound, one not a TIFF file.
convert -size 64x32 xc:white -depth 1 -compress Group4 "tiff:$work/scans/K1/12_345.TIF"
printf 'not a scan' > "$work/scans/K1/12_346.TIF"
mkdir -p "$drive_c/data" # the tool never makes the data folder
settings=(--data-dir 'C:\data' --export-root 'C:\export' --settle 0)
run "${settings[@]}" init-register >/dev/null || fail "init-register failed"
status=0
run "${settings[@]}" intake "Z:$work/scans" > "$work/intake.out" 2>&1 || status=$?
cat "$work/intake.out"
[[ $status == 3 ]] || fail "intake exit status $status, expected 3 (one scan left)"
[[ -f $drive_c/export/00/12_345.TIF ]] || fail "the sound scan is not in C:\\export\\00"
[[ -f $work/scans/K1/12_346.TIF ]] || fail "the unsound file left its folder"
rows=$(sqlite3 "$drive_c/data/Zwm_tek.sqlite" \
  "SELECT TIFFNUMMER || '|' || BATCHNUMMER FROM TEKENINGANALOOG")
[[ $rows == "12_345.TIF|00" ]] || fail "register rows: $rows"

/usr/lib/wine/wine64 'C:\Oplever\uninstall.exe' /S >/dev/null 2>&1 || fail "the uninstaller failed"
/usr/lib/wine/wineserver -w
sleep 2 # the uninstaller copies itself away and finishes from there
[[ ! -e $drive_c/Oplever/oplever.exe ]] || fail "oplever.exe stayed after uninstalling"
[[ -f $drive_c/data/Zwm_tek.sqlite ]] || fail "uninstalling took the register"
echo "windows installer: installed, ran and uninstalled"
