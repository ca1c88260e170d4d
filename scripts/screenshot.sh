#!/usr/bin/env bash
# Takes the screenshots of the README against a throwaway register with a few
# batches and a folder of scans, in a Dutch session:
#   docs/window.png      the window after batch 04 was chosen, its caption
#                        "Opleveren Batch 04" wrapped within the button;
#   docs/message-nl.png  the message after "Vuldatabase" met a scan named
#                        123.TIF (no "_" between map and sheet number);
#   docs/left-files.png  the message after a run that left scans in their
#                        folder (cut short, no TIFF, a copy), details shown;
#   docs/preview.png     the window and the preview of a scan whose content
#                        was taken in before under another name.
# Nothing outside a temporary folder is touched: the register, data folder
# and export root are all given on the command line.
#
# Usage: scripts/screenshot.sh [OUTPUT_FOLDER]   (needs a built ./build/src/oplever)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-$root/docs}
binary=${OPLEVER_BINARY:-$root/build/src/oplever}

for tool in xvfb-run import identify convert xdotool sqlite3; do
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

settings=(--register "$register" --data-dir "$data" --export-root "$work/export" --settle 0)
"$binary" init-register "${settings[@]}" >/dev/null

# Five earlier batches and a few drawings, as a register in use would hold.
sqlite3 "$register" <<'SQL'
INSERT INTO batch (batchnummer, districtsnaam_kort) VALUES ('00','Inn'),('01','Inn'),('02','Inn'),('03','Inn'),('04','Inn');
INSERT INTO TEKENINGANALOOG (BATCHNUMMER, DISTRICTSNAAM_KORT, TYPETEKENING, DOCUMENTSOORT, TEKENINGNAAM, TIFFNUMMER, DATUM)
VALUES ('03','INN','GEUL','GBKN','120.0001','120_0001.TIF','02 03 2026'),
       ('03','INN','GEUL','GBKN','120.0002','B120_0002.TIF','02 03 2026'),
       ('04','INN','GEUL','GBKN','121.0001','121_0001.TIF','09 03 2026');
SQL

# The folder the window starts in: sound scans in two subfolders, one of
# them with a name that lacks the "_", and a few of its own.
# Each scan its own drawing, so none has the content of another.
drawn=0
tiff() {
  drawn=$((drawn + 1))
  convert -size 170x120 xc:white -fill black -draw "line 10,$((10 + drawn * 7)) 160,110" \
    -monochrome -compress Group4 "$1"
}
mkdir -p "$scans/K12" "$scans/K13" "$scans/Oud"
for name in 123_4567.TIF B123_4568.TIF W123_4569.tif 124_0001.TIF; do tiff "$scans/$name"; done
for name in 130_0001.TIF 130_0002.TIF; do tiff "$scans/K12/$name"; done
for name in 123.TIF 131_0001.TIF; do tiff "$scans/K13/$name"; done
echo "not a scan" >"$scans/lees mij.txt"

# A folder of scans a run leaves behind, and one holding a copy of a scan
# the first run takes in, each opened by a start of its own.
mkdir -p "$work/Gebroken" "$work/Dubbel"
tiff "$work/Gebroken/150_0001.TIF"
convert -size 400x300 xc:white -fill black -draw "line 0,0 399,299" -compress None "$work/full.tif"
head -c 3000 "$work/full.tif" >"$work/Gebroken/150_0002.TIF"
echo "geen scan" >"$work/Gebroken/150_0003.TIF"
cp "$scans/K12/130_0002.TIF" "$work/Gebroken/150_0004.TIF"
cp "$scans/K12/130_0001.TIF" "$work/Dubbel/140_0001.TIF"
tiff "$work/Dubbel/140_0002.TIF"

# Inside the virtual display: start the window in the scans folder, choose
# batch 04 and take the pictures, all through the keyboard as an operator would.
cat >"$work/capture.sh" <<'CAPTURE'
set -euo pipefail
binary=$1 scans=$2 output=$3 work=$4
shift 4
app= window=

# Starts the window in folder $1 and waits until it shows.
start() {
  (cd "$1" && exec env LANG=nl_NL.UTF-8 LC_ALL= LC_MESSAGES= OPLEVER_LANGUAGE= QT_QPA_PLATFORM=xcb \
    "$binary" "${settings[@]}") &
  app=$!
  window=
  for _ in $(seq 1 50); do
    sleep 0.2
    kill -0 "$app" 2>/dev/null || { echo "screenshot: the window ended before it was shown" >&2; exit 1; }
    window=$(xdotool search --onlyvisible --name '^Opleveren$' 2>/dev/null | head -1) && [[ -n $window ]] && break
  done
  [[ -n $window ]] || { echo "screenshot: the window did not show" >&2; exit 1; }
  sleep 1
  # A failed start shows a message box under the same title; the window is 484 wide.
  local width
  width=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, size, "x"); print size[1] }')
  [[ $width == 484 ]] || { echo "screenshot: found a window $width pixels wide, not the main window" >&2; exit 1; }
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
}

# The window that came beside the main one, titled $1.
another() {
  local found=
  for _ in $(seq 1 50); do
    sleep 0.2
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "$window" | head -1 || true)
    [[ -n $found ]] && break
  done
  [[ -n $found ]] || { echo "screenshot: no window $1 came" >&2; exit 1; }
  sleep 1
  echo "$found"
}

end() {
  kill "$app"
  wait "$app" 2>/dev/null || true
}

settings=("$@")
start "$scans"
# Focus starts on the drive list; the batch box is four steps on (the
# disabled "Opleveren" is skipped); in its list, the one before the last is 04.
xdotool key --delay 150 Tab Tab Tab Tab alt+Down End Up Return
sleep 1
import -window "$window" "$output/window.png"
# Back to "Vuldatabase" (past the now enabled "Opleveren") and press it.
xdotool key --delay 100 shift+Tab shift+Tab space
box=$(another '^Opleveren$')
import -window "$box" "$output/message-nl.png"
end

# "Vuldatabase" is three steps on from the drive list; in the message, the
# details button is one step on from OK.
start "$work/Gebroken"
xdotool key --delay 150 Tab Tab Tab space
box=$(another '^Opleveren$')
xdotool key --window "$box" --delay 150 Tab space
sleep 1
import -window "$box" "$output/left-files.png"
end

# Enter on the first scan of the file list opens the preview.
start "$work/Dubbel"
xdotool key --delay 150 Tab Home Return
preview=$(another '^140_0001.TIF$')
sleep 2
eval "$(xdotool getwindowgeometry --shell "$window")"
left=$X top=$Y
eval "$(xdotool getwindowgeometry --shell "$preview")"
right=$((X + WIDTH)) bottom=$((Y + HEIGHT))
import -window root -crop "$((right - left + 8))x$((bottom - top + 8))+$((left - 4))+$((top - 4))" +repage \
  "$output/preview.png"
end
CAPTURE

mkdir -p "$output"
xvfb-run -a -s "-screen 0 1280x900x24" bash "$work/capture.sh" "$binary" "$scans" "$output" "$work" "${settings[@]}"
echo "saved window.png, message-nl.png, left-files.png and preview.png in $output"
