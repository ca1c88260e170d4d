#!/usr/bin/env bash
# Makes TIFF files as real scanners and image tools write them, with Debian's
# own programs, and damaged copies of some of them.
#
#   bash tests/writers/make-scans.sh OUTDIR
#
# OUTDIR/sound/1PP_NNNN.TIF    what producer PP wrote, untouched
# OUTDIR/damaged/9PP_NNNN_D.TIF copies of some of those, cut short or overwritten
# OUTDIR/manifest.tsv          file, producer, kind: one line per file
# OUTDIR/producers.tsv         producer, Debian package, its version (empty: not installed)
#
# A producer that is not installed is skipped and said so; a file a producer
# refuses to make is left out and said so. Identical files are kept once.
# The names decode as drawing names, so `oplever check OUTDIR` takes both
# folders.
set -uo pipefail

if (($# != 1)); then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
out=$1
here=$(cd "$(dirname "$0")" && pwd)
# Debian's programs, not local stand-ins that shadow them.
export PATH=/usr/bin:/bin:$PATH
export LC_ALL=C
python=/usr/bin/python3

mkdir -p "$out/sound" "$out/damaged" || exit 1
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
manifest=$out/manifest.tsv
printf 'file\tproducer\tkind\n' >"$manifest"
printf 'producer\tpackage\tversion\n' >"$out/producers.tsv"

declare -A seen=()     # sha256 -> the file that has it
declare -a to_damage=() # "file<TAB>producer, kind<TAB>how how ..." for the damaged copies
sound_count=0
damaged_count=0
# Each producer's files are numbered in a series of their own, every attempt
# counted, so a name stays with its kind whatever else is installed.
declare -A series=([ppm2tiff]=101 [tiffcp]=102 [tiff2bw]=103 [fax2tiff]=104
  ["scanimage -d test"]=105 ["ImageMagick convert"]=106 ["GraphicsMagick gm convert"]=107
  [Ghostscript]=108 ["pdftoppm -tiff"]=109 [tifffile]=110)
declare -A attempts=()
# The damage done to a copy, by number: 901_0003_4.TIF is damage 4 to 101_0003.TIF.
declare -A damage_numbers=([cut-header]=1 [cut-directory]=2 [cut-data]=3 [garbage]=4
  [offset-past-end]=5 [count-past-end]=6 [next-past-end]=7 [loop]=8)

say() { printf '%s\n' "$*"; }

is_tiff() {
  local head
  head=$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')
  [[ $head == 49492a00 || $head == 4d4d002a || $head == 49492b00 || $head == 4d4d002b ]]
}

# have PRODUCER PACKAGE COMMAND: whether PACKAGE's COMMAND is here; notes its version.
have() {
  local version=""
  if command -v "$3" >/dev/null 2>&1; then
    version=$(dpkg-query -W -f='${Version}' "$2" 2>/dev/null || true)
    [[ -n $version ]] || version="installed"
  fi
  printf '%s\t%s\t%s\n' "$1" "$2" "$version" >>"$out/producers.tsv"
  if [[ -z $version ]]; then
    say "skipped: $1 (package $2 not installed)"
    return 1
  fi
}

# next_name PRODUCER: sets `name` to the name of PRODUCER's next file.
next_name() {
  attempts[$1]=$((${attempts[$1]:-0} + 1))
  printf -v name 'sound/%s_%04d.TIF' "${series[$1]}" "${attempts[$1]}"
}

# keep NAME PRODUCER KIND FILE: moves FILE to NAME and lists it, unless a file
# with the same bytes is there already.
keep() {
  local name=$1 producer=$2 kind=$3 made=$4 sum
  sum=$(sha256sum "$made" | cut -c1-64)
  if [[ -n ${seen[$sum]:-} ]]; then
    say "same bytes as ${seen[$sum]}, kept once: $producer, $kind"
    rm -f "$made"
    return 1
  fi
  seen[$sum]=$name
  mv "$made" "$out/$name"
  printf '%s\t%s\t%s\n' "$name" "$producer" "$kind" >>"$manifest"
  if [[ $name == sound/* ]]; then
    sound_count=$((sound_count + 1))
  else
    damaged_count=$((damaged_count + 1))
  fi
}

# make PRODUCER KIND [--damage HOW...] -- COMMAND...: runs COMMAND, which
# writes $work/made.tif, and keeps that file as a sound scan.
make() {
  local producer=$1 kind=$2 damages=() name
  shift 2
  if [[ $1 == --damage ]]; then
    shift
    while [[ $1 != -- ]]; do
      damages+=("$1")
      shift
    done
  fi
  shift # --
  next_name "$producer"
  rm -f "$work/made.tif"
  if ! "$@" >"$work/said" 2>&1 || [[ ! -s $work/made.tif ]] || ! is_tiff "$work/made.tif"; then
    say "not made: $producer, $kind: $(grep -v "^$" "$work/said" | head -n1 | sed "s|$work/||g")"
    return 1
  fi
  keep "$name" "$producer" "$kind" "$work/made.tif" || return 0
  if ((${#damages[@]} > 0)); then
    to_damage+=("$name"$'\t'"$producer, $kind"$'\t'"${damages[*]}")
  fi
}

# ---------------------------------------------------------------------------
# The pictures the producers start from: a drawing on paper (grid, a
# diagonal, a shaded box), 200 x 150 pixels, as PBM, PGM (8 and 16 bits) and
# PPM, written here so no producer depends on another.
make_sources() {
  local W=200 H=150 x y d g r gr b bits byte i pgm pgm16 ppm pbm
  local -a hex
  for ((i = 0; i < 256; i++)); do printf -v 'hex[i]' '\\x%02x' "$i"; done
  printf 'P5\n%d %d\n255\n' $W $H >"$work/grey.pgm"
  printf 'P5\n%d %d\n65535\n' $W $H >"$work/grey16.pgm"
  printf 'P6\n%d %d\n255\n' $W $H >"$work/colour.ppm"
  printf 'P4\n%d %d\n' $W $H >"$work/bilevel.pbm"
  for ((y = 0; y < H; y++)); do
    pgm="" pgm16="" ppm="" pbm="" bits=0 byte=0
    for ((x = 0; x < W; x++)); do
      d=$((x * 3 - y * 4))
      if ((x >= 120 && x < 180 && y >= 20 && y < 70)); then
        g=$(((x - 120) * 4 + (y - 20) / 4)) r=$(((x - 120) * 4)) gr=$(((y - 20) * 5)) b=128
      elif ((x % 25 == 0 || y % 25 == 0)); then
        g=40 r=20 gr=40 b=160
      elif ((d > -6 && d < 6)); then
        g=0 r=200 gr=0 b=0
      else
        g=$((235 + (x * 7 + y * 13) % 11)) r=$g gr=$g b=$((g - 6))
      fi
      pgm+=${hex[g]}
      pgm16+=${hex[g]}${hex[(x * 3 + y) & 255]}
      ppm+=${hex[r]}${hex[gr]}${hex[b]}
      byte=$(((byte << 1) | (g < 128 ? 1 : 0)))
      if ((++bits == 8)); then
        pbm+=${hex[byte]} bits=0 byte=0
      fi
    done
    printf '%b' "$pgm" >>"$work/grey.pgm"
    printf '%b' "$pgm16" >>"$work/grey16.pgm"
    printf '%b' "$ppm" >>"$work/colour.ppm"
    printf '%b' "$pbm" >>"$work/bilevel.pbm"
  done
  # The same pictures as plain TIFF files, for the producers that read TIFF.
  local s
  for s in grey grey16 colour bilevel; do
    ppm2tiff -R 100 -c none "$work/$s".p?m "$work/$s.tif" || return 1
  done
}

ppm2tiff_scans() {
  local p="ppm2tiff"
  make $p "1-bit, PackBits" -- ppm2tiff -R 200 "$work/bilevel.pbm" "$work/made.tif"
  make $p "1-bit, uncompressed" -- ppm2tiff -c none "$work/bilevel.pbm" "$work/made.tif"
  make $p "1-bit, G3" -- ppm2tiff -c g3 "$work/bilevel.pbm" "$work/made.tif"
  make $p "1-bit, G4" -- ppm2tiff -c g4 "$work/bilevel.pbm" "$work/made.tif"
  make $p "8-bit grey, PackBits" -- ppm2tiff "$work/grey.pgm" "$work/made.tif"
  make $p "8-bit grey, LZW, predictor 2" -- ppm2tiff -c lzw:2 "$work/grey.pgm" "$work/made.tif"
  make $p "8-bit grey, JPEG" -- ppm2tiff -c jpeg "$work/grey.pgm" "$work/made.tif"
  make $p "16-bit grey, Deflate, predictor 2" -- ppm2tiff -c zip:2 "$work/grey16.pgm" "$work/made.tif"
  make $p "24-bit colour, PackBits" -- ppm2tiff "$work/colour.ppm" "$work/made.tif"
  make $p "24-bit colour, JPEG (YCbCr)" -- ppm2tiff -c jpeg "$work/colour.ppm" "$work/made.tif"
  make $p "24-bit colour, JPEG (RGB), strips of 16 rows" -- ppm2tiff -c jpeg:r -r 16 "$work/colour.ppm" "$work/made.tif"
  make $p "24-bit colour, Deflate" -- ppm2tiff -c zip "$work/colour.ppm" "$work/made.tif"
}

# float_source: the grey picture with 32-bit float samples, as $work/float.tif.
float_source() {
  if command -v convert >/dev/null && convert "$work/grey.pgm" -depth 32 \
    -define quantum:format=floating-point -compress Zip "$work/float.tif" 2>/dev/null; then
    return 0
  fi
  if "$python" -c 'import sys, numpy, tifffile
with open(sys.argv[1], "rb") as f:
    data = f.read()[-200 * 150:]
tifffile.imwrite(sys.argv[2], numpy.frombuffer(data, numpy.uint8).reshape(150, 200) / 255.0)' \
    "$work/grey.pgm" "$work/float.tif" 2>/dev/null; then
    return 0
  fi
  say "not made: tiffcp, 32-bit float grey: no float source (ImageMagick or tifffile needed)"
  return 1
}

# Every compression tiffcp offers, in strips and in tiles, where it applies to the picture.
tiffcp_scans() {
  local p="tiffcp" picture label c layout
  local -A labels=([bilevel]="1-bit" [grey]="8-bit grey" [grey16]="16-bit grey" [colour]="24-bit colour")
  local -A offers=(
    [bilevel]="none packbits lzw zip lzma zstd g3 g3:2d g3:2d:fill g4 jbig"
    [grey]="none packbits lzw lzw:2 zip zip:2 lzma lzma:2 zstd zstd:2 jpeg lerc"
    [grey16]="none lzw:2 zip:2 zstd:2 lerc"
    [colour]="none packbits lzw lzw:2 zip zip:2 lzma zstd jpeg jpeg:r webp webp:p100 lerc"
  )
  local -A damage_of=(
    [grey:lzw:strips]="garbage cut-directory cut-data offset-past-end count-past-end next-past-end loop"
    [grey:zip:strips]="garbage"
    [grey:zip:2:tiles]="garbage cut-data"
    [colour:lzw:2:strips]="garbage"
    [colour:jpeg:strips]="garbage"
    [colour:jpeg:r:tiles]="garbage offset-past-end cut-data"
    [colour:packbits:strips]="garbage"
    [bilevel:g4:strips]="garbage cut-data count-past-end loop"
    [bilevel:g3:strips]="garbage"
    [bilevel:g3:2d:strips]="garbage"
    [bilevel:jbig:strips]="garbage"
    [grey:lzma:strips]="garbage"
    [grey:zstd:strips]="garbage"
    [colour:webp:strips]="garbage"
    [grey:lerc:strips]="garbage"
  )
  for picture in bilevel grey grey16 colour; do
    label=${labels[$picture]}
    for c in ${offers[$picture]}; do
      for layout in strips tiles; do
        local how=${damage_of[$picture:$c:$layout]:-}
        local args=(-r 16) shape="strips of 16 rows"
        [[ $layout == tiles ]] && args=(-t -w 64 -l 64) shape="tiles 64x64"
        # JBIG's encoder takes one strip only (in tiles it writes them empty).
        if [[ $c == jbig ]]; then
          [[ $layout == tiles ]] && continue
          args=(-r 150) shape="one strip"
        fi
        make $p "$label, -c $c, $shape" ${how:+--damage $how} \
          -- tiffcp -c "$c" "${args[@]}" "$work/$picture.tif" "$work/made.tif"
      done
    done
  done
  # Float samples: libtiff's own writers take them from a float file.
  if float_source; then
    for c in none zip:3 lzw:3 zstd:3 lzma:3 lerc sgilog; do
      local how=""
      [[ $c == zip:3 || $c == sgilog ]] && how="garbage"
      make $p "32-bit float grey, -c $c, strips of 16 rows" ${how:+--damage $how} \
        -- tiffcp -c "$c" -r 16 "$work/float.tif" "$work/made.tif"
    done
  fi
  make $p "24-bit colour, planes separate, LZW" -- tiffcp -p separate -c lzw "$work/colour.tif" "$work/made.tif"
  make $p "24-bit colour, planes separate, Deflate, tiles" -- \
    tiffcp -p separate -c zip -t -w 64 -l 64 "$work/colour.tif" "$work/made.tif"
  make $p "8-bit grey, LZW, BigTIFF" --damage cut-header cut-directory next-past-end loop -- \
    tiffcp -8 -c lzw "$work/grey.tif" "$work/made.tif"
  # RGB, not YCbCr: tiffinfo -D does not read subsampled tiles, so could not judge the copies.
  make $p "24-bit colour, JPEG (RGB), tiles, BigTIFF" --damage garbage offset-past-end -- \
    tiffcp -8 -c jpeg:r -t -w 64 -l 64 "$work/colour.tif" "$work/made.tif"
  make $p "8-bit grey, Deflate, big-endian" --damage cut-header -- \
    tiffcp -B -c zip "$work/grey.tif" "$work/made.tif"
  make $p "8-bit grey, one strip" -- tiffcp -c none -r 150 "$work/grey.tif" "$work/made.tif"
  make $p "1-bit, G4, fill order lsb2msb" -- tiffcp -c g4 -f lsb2msb "$work/bilevel.tif" "$work/made.tif"
  make $p "3 pages (1-bit, 8-bit grey, 24-bit colour), LZW" \
    --damage cut-directory next-past-end loop cut-data -- \
    tiffcp -c lzw "$work/bilevel.tif" "$work/grey.tif" "$work/colour.tif" "$work/made.tif"
  make $p "3 pages of 1-bit, G4" --damage cut-directory loop -- \
    tiffcp -c g4 "$work/bilevel.tif" "$work/bilevel.tif" "$work/bilevel.tif" "$work/made.tif"
}

tiff2bw_scans() {
  make tiff2bw "8-bit grey from colour" --damage cut-header -- tiff2bw "$work/colour.tif" "$work/made.tif"
  make tiff2bw "8-bit grey from colour, LZW" -- tiff2bw -c lzw "$work/colour.tif" "$work/made.tif"
  make tiff2bw "8-bit grey from colour, Deflate, predictor 2" -- \
    tiff2bw -c zip:2 -r 16 "$work/colour.tif" "$work/made.tif"
  make tiff2bw "8-bit grey from colour, PackBits" -- tiff2bw -c packbits "$work/colour.tif" "$work/made.tif"
}

fax2tiff_scans() {
  # fax2tiff reads raw fax data: the one strip of a G3 file tiffcp writes.
  local g3=$work/fax-g3.tif
  tiffcp -c g3 -r 1000 "$work/bilevel.tif" "$g3" || return
  strip_of() { # FILE OUT: the bytes of FILE's one strip
    local offset count
    offset=$(tiffdump "$1" | sed -n 's/^StripOffsets (273) [A-Z]* ([0-9]*) 1<\([0-9]*\)>.*/\1/p')
    count=$(tiffdump "$1" | sed -n 's/^StripByteCounts (279) [A-Z]* ([0-9]*) 1<\([0-9]*\)>.*/\1/p')
    tail -c +"$((offset + 1))" "$1" | head -c "$count" >"$2"
  }
  strip_of "$g3" "$work/fax.g3" || return
  local p="fax2tiff" in=(-M -X 200 -R 100)
  make $p "1-bit, G3 2D, class F" --damage garbage -- fax2tiff "${in[@]}" -o "$work/made.tif" "$work/fax.g3"
  make $p "1-bit, G4" --damage garbage -- fax2tiff "${in[@]}" -8 -o "$work/made.tif" "$work/fax.g3"
  make $p "1-bit, uncompressed mode G3" -- fax2tiff "${in[@]}" -u -o "$work/made.tif" "$work/fax.g3"
  make $p "1-bit, LZW, classic" -- fax2tiff "${in[@]}" -z -c -o "$work/made.tif" "$work/fax.g3"
  make $p "1-bit, G3 not EOL-aligned, strips of 16 rows" -- \
    fax2tiff "${in[@]}" -p -r 16 -o "$work/made.tif" "$work/fax.g3"
}

scanimage_scans() {
  local p="scanimage -d test" area=(-d test --format=tiff --resolution 100 -x 50 -y 40)
  make "$p" "lineart 1-bit, grid" --damage cut-directory cut-data -- \
    scanimage "${area[@]}" --mode Gray --depth 1 --test-picture Grid -o "$work/made.tif"
  make "$p" "grey 8-bit, colour pattern" --damage cut-directory cut-data offset-past-end count-past-end next-past-end loop -- \
    scanimage "${area[@]}" --mode Gray --depth 8 --test-picture "Color pattern" -o "$work/made.tif"
  make "$p" "grey 16-bit, colour pattern" -- \
    scanimage "${area[@]}" --mode Gray --depth 16 --test-picture "Color pattern" -o "$work/made.tif"
  make "$p" "colour 24-bit, colour pattern" --damage cut-data -- \
    scanimage "${area[@]}" --mode Color --depth 8 --test-picture "Color pattern" -o "$work/made.tif"
  make "$p" "colour 48-bit, colour pattern" -- \
    scanimage "${area[@]}" --mode Color --depth 16 --test-picture "Color pattern" -o "$work/made.tif"
  make "$p" "colour 24-bit, grid, 300 dpi" -- \
    scanimage -d test --format=tiff --resolution 300 -x 15 -y 12 --mode Color --test-picture Grid -o "$work/made.tif"
  local icc=/usr/share/color/icc/ghostscript/srgb.icc
  if [[ -r $icc ]]; then
    make "$p" "colour 24-bit, with an ICC profile" -- \
      scanimage "${area[@]}" --mode Color --test-picture "Color pattern" -i "$icc" -o "$work/made.tif"
  fi
}

# ImageMagick and GraphicsMagick take the same options for what is tried here.
magick_scans() {
  local p=$1 alpha endian float
  read -ra alpha <<<"$2"
  read -ra endian <<<"$3"
  read -ra float <<<"$4"
  shift 4
  local tool=("$@") bilevel=(-type bilevel) grey=(-type grayscale -depth 8) colour=(-type truecolor -depth 8)
  local c
  for c in None LZW Zip Group4 Fax RLE JBIG; do
    local how=""
    [[ $c == Group4 ]] && how="garbage cut-data"
    make "$p" "1-bit, $c" ${how:+--damage $how} -- \
      "${tool[@]}" "$work/grey.pgm" "${bilevel[@]}" -compress "$c" "$work/made.tif"
  done
  for c in None LZW Zip JPEG RLE LZMA Zstd; do
    local how=""
    [[ $c == Zip ]] && how="garbage"
    [[ $c == RLE ]] && how="garbage"
    make "$p" "8-bit grey, $c" ${how:+--damage $how} -- \
      "${tool[@]}" "$work/grey.pgm" "${grey[@]}" -compress "$c" "$work/made.tif"
  done
  for c in None LZW Zip JPEG RLE LZMA Zstd WebP; do
    local how=""
    [[ $c == JPEG || $c == LZW ]] && how="garbage"
    make "$p" "24-bit colour, $c" ${how:+--damage $how} -- \
      "${tool[@]}" "$work/colour.ppm" "${colour[@]}" -compress "$c" "$work/made.tif"
  done
  make "$p" "16-bit grey, Zip" -- "${tool[@]}" "$work/grey16.pgm" -depth 16 -compress Zip "$work/made.tif"
  make "$p" "48-bit colour, LZW" -- "${tool[@]}" "$work/colour.ppm" -depth 16 -compress LZW "$work/made.tif"
  make "$p" "float grey (${float[*]}), Zip" -- \
    "${tool[@]}" "$work/grey.pgm" "${float[@]}" -compress Zip "$work/made.tif"
  make "$p" "palette, LZW" -- "${tool[@]}" "$work/colour.ppm" -type palette -compress LZW "$work/made.tif"
  make "$p" "CMYK, LZW" -- "${tool[@]}" "$work/colour.ppm" -colorspace CMYK -compress LZW "$work/made.tif"
  make "$p" "colour with alpha, Zip" -- \
    "${tool[@]}" "$work/colour.ppm" "${alpha[@]}" -type truecolormatte -compress Zip "$work/made.tif"
  make "$p" "24-bit colour, LZW, strips of 8 rows" -- "${tool[@]}" "$work/colour.ppm" "${colour[@]}" \
    -define tiff:rows-per-strip=8 -compress LZW "$work/made.tif"
  make "$p" "24-bit colour, LZW, tiles 64x64" --damage garbage -- "${tool[@]}" "$work/colour.ppm" \
    "${colour[@]}" -define tiff:tile-geometry=64x64 -compress LZW "$work/made.tif"
  make "$p" "8-bit grey, big-endian, LZW" -- \
    "${tool[@]}" "$work/grey.pgm" "${grey[@]}" "${endian[@]}" -compress LZW "$work/made.tif"
  make "$p" "8-bit grey, BigTIFF, Zip" -- \
    "${tool[@]}" "$work/grey.pgm" "${grey[@]}" -compress Zip TIFF64:"$work/made.tif"
  make "$p" "24-bit colour, pyramid of tiles (PTIF)" -- \
    "${tool[@]}" "$work/colour.ppm" "${colour[@]}" -compress JPEG PTIF:"$work/made.tif"
  make "$p" "3 pages of 1-bit, Group4" --damage cut-directory next-past-end loop -- "${tool[@]}" \
    "$work/grey.pgm" "$work/grey.pgm" "$work/grey.pgm" "${bilevel[@]}" -compress Group4 "$work/made.tif"
  make "$p" "3 pages of 24-bit colour, JPEG" -- "${tool[@]}" \
    "$work/colour.ppm" "$work/colour.ppm" "$work/colour.ppm" "${colour[@]}" -compress JPEG "$work/made.tif"
}

# A drawing in PostScript (lines only: no fonts needed), two pages.
write_postscript() {
  cat >"$work/drawing.ps" <<'PS'
%!PS
/drawing {
  0.5 setlinewidth 0 0 0 setrgbcolor
  0 12 144 { dup 0 moveto 108 lineto } for
  0 12 108 { dup 0 exch moveto 144 exch lineto } for stroke
  2 setlinewidth 0.8 0 0 setrgbcolor 0 0 moveto 144 108 lineto stroke
  0.2 0.4 0.8 setrgbcolor 86 58 40 30 rectfill
} def
drawing showpage
drawing 0 0 1 setrgbcolor 20 20 moveto 120 90 lineto stroke showpage
PS
}

ghostscript_scans() {
  write_postscript
  local p="Ghostscript" d how
  local gs=(gs -q -dSAFER -dBATCH -dNOPAUSE -dFIXEDMEDIA)
  for d in tiffg4 tiffg3 tiffg32d tiffcrle tifflzw tiffpack tiffgray tiff12nc tiff24nc tiff32nc tiff48nc; do
    how=""
    [[ $d == tiffg4 ]] && how="garbage cut-directory loop"
    [[ $d == tiff24nc ]] && how="cut-data next-past-end"
    make "$p" "device $d, 2 pages" ${how:+--damage $how} -- \
      "${gs[@]}" -sDEVICE="$d" -r72 -g144x108 -sOutputFile="$work/made.tif" "$work/drawing.ps"
  done
  # The scaled devices render finer and scale down.
  for d in tiffscaled tiffscaled8 tiffscaled24; do
    make "$p" "device $d, scaled down by 2, 2 pages" -- "${gs[@]}" -sDEVICE="$d" -r144 -g288x216 \
      -dDownScaleFactor=2 -sOutputFile="$work/made.tif" "$work/drawing.ps"
  done
  make "$p" "device tiffg4, 1 page in one strip" -- "${gs[@]}" -sDEVICE=tiffg4 -r100 -g200x150 \
    -dLastPage=1 -dMaxStripSize=0 -sOutputFile="$work/made.tif" "$work/drawing.ps"
  make "$p" "device tiff24nc, LZW, BigTIFF" -- "${gs[@]}" -sDEVICE=tiff24nc -sCompression=lzw \
    -dUseBigTIFF=true -r72 -g144x108 -dLastPage=1 -sOutputFile="$work/made.tif" "$work/drawing.ps"
}

pdftoppm_scans() {
  # The PDF: the colour picture, as tiff2pdf wraps it (libtiff's own tool).
  tiff2pdf -o "$work/drawing.pdf" "$work/colour.tif" >/dev/null 2>&1 || {
    say "not made: pdftoppm: tiff2pdf could not make its PDF"
    return
  }
  local p="pdftoppm -tiff" c how
  for c in none packbits jpeg lzw deflate; do
    how=""
    [[ $c == deflate ]] && how="garbage"
    make "$p" "24-bit colour, $c" ${how:+--damage $how} -- \
      pdftoppm -tiff -tiffcompression "$c" -r 100 -singlefile "$work/drawing.pdf" "$work/made"
  done
  make "$p" "8-bit grey (-gray), lzw" -- \
    pdftoppm -tiff -gray -tiffcompression lzw -r 100 -singlefile "$work/drawing.pdf" "$work/made"
  make "$p" "1-bit (-mono)" -- pdftoppm -tiff -mono -r 100 -singlefile "$work/drawing.pdf" "$work/made"
  make "$p" "1-bit (-mono), packbits" --damage garbage -- \
    pdftoppm -tiff -mono -tiffcompression packbits -r 100 -singlefile "$work/drawing.pdf" "$work/made"
}

tifffile_scans() {
  # tifffile_scans.py writes the files one by one and names each with its kind.
  mkdir -p "$work/tifffile"
  if ! "$python" "$here/tifffile_scans.py" "$work" "$work/tifffile" >"$work/tifffile.list" 2>"$work/said"; then
    say "not made: tifffile: $(tail -n1 "$work/said")"
    return
  fi
  grep '^not made: ' "$work/said"
  local file kind how name
  while IFS=$'\t' read -r file kind how; do
    name=$(printf 'sound/%s_%04d.TIF' "${series[tifffile]}" "$((10#${file%.tif}))")
    mv "$work/tifffile/$file" "$work/made.tif"
    keep "$name" "tifffile" "$kind" "$work/made.tif" || continue
    [[ -n $how ]] && to_damage+=("$name"$'\t'"tifffile, $kind"$'\t'"$how")
  done <"$work/tifffile.list"
}

damaged_copies() {
  local entry file source how h name
  for entry in "${to_damage[@]}"; do
    IFS=$'\t' read -r file source how <<<"$entry"
    for h in $how; do
      name=${file/#sound\/1/damaged\/9}
      name=${name%.TIF}_${damage_numbers[$h]}.TIF
      if "$python" "$here/damage.py" "$out/$file" "$work/made.tif" "$h" 2>"$work/said"; then
        keep "$name" "damaged copy" "$h of ${file#sound/} ($source)" "$work/made.tif" || true
      else
        say "not made: $h of $file: $(head -n1 "$work/said")"
      fi
    done
  done
}

make_sources || {
  echo "make-scans: the source pictures cannot be made (ppm2tiff, of libtiff-tools, is needed)" >&2
  exit 1
}
have ppm2tiff libtiff-tools ppm2tiff && ppm2tiff_scans
have tiffcp libtiff-tools tiffcp && tiffcp_scans
have tiff2bw libtiff-tools tiff2bw && tiff2bw_scans
have fax2tiff libtiff-tools fax2tiff && fax2tiff_scans
have "scanimage -d test" sane-utils scanimage && scanimage_scans
have "ImageMagick convert" imagemagick convert &&
  magick_scans "ImageMagick convert" "-alpha set" "-define tiff:endian=msb" \
    "-depth 32 -define quantum:format=floating-point" convert
have "GraphicsMagick gm convert" graphicsmagick gm &&
  magick_scans "GraphicsMagick gm convert" -matte "-endian MSB" \
    "-depth 32 -define tiff:sample-format=ieeefp" gm convert
have Ghostscript ghostscript gs && ghostscript_scans
have "pdftoppm -tiff" poppler-utils pdftoppm && pdftoppm_scans
if [[ -x $python ]] && "$python" -c 'import tifffile, numpy' 2>/dev/null; then
  printf 'tifffile\tpython3-tifffile\t%s\n' "$(dpkg-query -W -f='${Version}' python3-tifffile 2>/dev/null)" >>"$out/producers.tsv"
  tifffile_scans
else
  printf 'tifffile\tpython3-tifffile\t\n' >>"$out/producers.tsv"
  say "skipped: tifffile (package python3-tifffile not installed)"
fi
if [[ -x $python ]]; then
  damaged_copies
else
  say "skipped: damaged copies (python3 not installed)"
fi
say "made: $sound_count sound files, $damaged_count damaged copies"
