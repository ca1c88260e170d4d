#!/usr/bin/env bash
# Takes a screenshot of the window as it opens, against a throwaway register
# with a few batches and a folder of scans, and saves it as docs/window.png.
# Nothing outside a temporary folder is touched: the register, data folder
# and export root are all given on the command line.
#
# Usage: scripts/screenshot.sh [OUTPUT.png]   (needs a built ./build/src/oplever)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-$root/docs/window.png}
binary=${OPLEVER_BINARY:-$root/build/src/oplever}

for tool in xvfb-run import identify sqlite3; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[[ -x $binary ]] || { echo "screenshot: $binary is not built; run scripts/build.sh first" >&2; exit 1; }
# Without a command, oplever starts the window's program from its own folder.
[[ -x $(dirname "$binary")/oplever-window ]] || { echo "screenshot: $(dirname "$binary")/oplever-window is not built; run scripts/build.sh first" >&2; exit 1; }

work=$(mktemp -d -t scanroot.XXXXXX)
trap 'rm -rf "$work"' EXIT
data=$work/data
register=$data/Zwm_tek.sqlite
scans=$work/scans
mkdir -p "$data" "$scans"

settings=(--register "$register" --data-dir "$data" --export-root "$work/export")
"$binary" init-register "${settings[@]}" >/dev/null

# Five earlier batches and a few drawings, as a register in use would hold.
sqlite3 "$register" <<'SQL'
INSERT INTO batch (batchnummer, districtsnaam_kort) VALUES ('00','Inn'),('01','Inn'),('02','Inn'),('03','Inn'),('04','Inn');
INSERT INTO TEKENINGANALOOG (BATCHNUMMER, DISTRICTSNAAM_KORT, TYPETEKENING, DOCUMENTSOORT, TEKENINGNAAM, TIFFNUMMER, DATUM)
VALUES ('03','INN','GEUL','GBKN','120.0001','120_0001.TIF','02 03 2026'),
       ('03','INN','GEUL','GBKN','120.0002','B120_0002.TIF','02 03 2026'),
       ('04','INN','GEUL','GBKN','121.0001','121_0001.TIF','09 03 2026');
SQL

# The folder the window starts in: scans in two subfolders and a few of its own.
tiff() { printf 'II*\0\010\0\0\0\0\0' >"$1"; }
mkdir -p "$scans/K12" "$scans/K13" "$scans/Oud"
for name in 123_4567.TIF B123_4568.TIF W123_4569.tif 124_0001.TIF; do tiff "$scans/$name"; done
for name in 130_0001.TIF 130_0002.TIF; do tiff "$scans/K12/$name"; done
tiff "$scans/K13/131_0001.TIF"
echo "not a scan" >"$scans/lees mij.txt"

# Inside the virtual display: start the window in the scans folder, wait
# until it is mapped and painted, grab it, and end it again.
cat >"$work/capture.sh" <<'CAPTURE'
set -euo pipefail
binary=$1 scans=$2 output=$3
shift 3
cd "$scans"
QT_QPA_PLATFORM=xcb "$binary" "$@" &
app=$!
for _ in $(seq 1 50); do
  sleep 0.2
  kill -0 "$app" 2>/dev/null || { echo "screenshot: the window ended before it was shown" >&2; exit 1; }
  import -window Opleveren "$output" 2>/dev/null && break
done
sleep 1 # let it paint, then take the picture that counts
import -window Opleveren "$output"
kill "$app"
wait "$app" 2>/dev/null || true
# A failed start shows a message box under the same title; the window is 484 wide.
width=$(identify -format '%w' "$output")
[[ $width == 484 ]] || { echo "screenshot: caught a window $width pixels wide, not the main window" >&2; exit 1; }
CAPTURE

mkdir -p "$(dirname "$output")"
xvfb-run -a -s "-screen 0 800x600x24" bash "$work/capture.sh" "$binary" "$scans" "$output" "${settings[@]}"
echo "saved $output"
