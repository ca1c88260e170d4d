#!/usr/bin/env bash
# Remakes the Windows (x86_64-w64-mingw32) cross SDK from Debian 12 packages and source packages:
# installs the Debian packages it needs, fetches and unpacks the sources (apt-get source), runs the
# steps in scripts/windows-sdk/ in order and packs oplever-mingw-sdk.tar.xz in the SDK folder.
# Only Debian packages and sources are downloaded, never a prebuilt toolchain.
# Run it again after a failure: a finished step is skipped unless its script or its source
# package changed (or --redo names it); 00 (Wine prefix) and 08 (package) check for themselves.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
steps_dir=$root/scripts/windows-sdk

all_steps=() step_names=()
for f in "$steps_dir"/[0-9][0-9]-*.sh; do
  f=${f##*/}
  all_steps+=("${f:0:2}") step_names+=("${f%.sh}")
done

usage() {
  cat <<EOF
usage: $(basename "$0") [--steps LIST] [--redo LIST] [SDK_FOLDER]
  SDK_FOLDER    where prefix/, the toolchain file and the archive go
                (default: build-windows/winsdk-rebuilt in this checkout)
  --steps LIST  only these steps, comma-separated, e.g. 01,02,03,06 (default: all)
  --redo LIST   run these steps even when done before ('all': every one)
steps: ${step_names[*]}
environment: JOBS (2), NICE (nice -n 10), SRC and BLD (SDK_FOLDER/work/src, .../build), WINEPREFIX
EOF
}

# The source package of each step, and version pins. The pins are the bookworm (main) versions:
# the security pocket's source files could not be downloaded when the SDK was first made. When a
# pinned version is gone from the archive, bookworm's current one and then the newest are taken.
declare -A source_of=([02]=sqlite3 [03]=tiff [04]=openssl [05]=postgresql-15 [06]=googletest [07]=qt6-base)
declare -A pin_of=([tiff]=4.5.0-6+deb12u4 [openssl]=3.0.20-1~deb12u2 [postgresql-15]=15.18-0+deb12u1)

packages=(
  mingw-w64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev wine64
  cmake ninja-build make gcc g++ perl tcl dpkg-dev xz-utils
  # Debian's own Qt 6.4.2 gives the host tools (moc, rcc, uic, lupdate, lrelease)
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools qt6-l10n-tools
)

sdk="" want="" redo=""
while (($#)); do
  case $1 in
    --steps) want=${2:?--steps needs a list}; shift 2 ;;
    --steps=*) want=${1#*=}; shift ;;
    --redo) redo=${2:?--redo needs a list}; shift 2 ;;
    --redo=*) redo=${1#*=}; shift ;;
    -h | --help) usage; exit 0 ;;
    -*) usage >&2; exit 2 ;;
    *) [ -z "$sdk" ] || { usage >&2; exit 2; }; sdk=$1; shift ;;
  esac
done
# listed LIST N: whether step N is in the comma-separated LIST ("all" holds every step)
listed() { [ "$1" = all ] || [[ ",$1," == *",$2,"* ]] || [[ ",$1," == *",$2-"* ]]; }
selected=()
for n in "${all_steps[@]}"; do
  if [ -z "$want" ] || listed "$want" "$n"; then selected+=("$n"); fi
done
IFS=, read -ra words <<<"$want,$redo"
for w in "${words[@]}"; do
  [ -z "$w" ] || [ "$w" = all ] || [[ " ${all_steps[*]} " == *" ${w:0:2} "* ]] || { echo "unknown step: $w" >&2; usage >&2; exit 2; }
done

mkdir -p "${sdk:=$root/build-windows/winsdk-rebuilt}"
SDK=$(cd "$sdk" && pwd)
export SDK SRC=${SRC:-$SDK/work/src} BLD=${BLD:-$SDK/work/build}
downloads=$SRC/_downloads
done_dir=$SDK/work/done
mkdir -p "$SDK/logs" "$SRC" "$downloads" "$done_dir"

exec 9>"$SDK/work/lock"
flock -n 9 || { echo "another run is busy in $SDK" >&2; exit 1; }

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi

now() { date +%s.%N; }
# run NAME CMD...: runs CMD with its output in logs/NAME.log, prints and logs its wall time;
# on failure shows the log's end and stops the whole build.
run() {
  local name=$1 log=$SDK/logs/$1.log t0 took rc
  shift
  echo "-- $name (log: $log)"
  t0=$(now)
  set +e
  (set -e; "$@") >"$log" 2>&1
  rc=$?
  set -e
  took=$(awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }')
  if ((rc != 0)); then
    printf '%-18s %8s s  FAILED (exit %s)\n' "$name" "$took" "$rc" >>"$SDK/times.log"
    {
      echo "FAILED: $name after $took s (exit $rc). Last lines of $log:"
      tail -n 40 "$log"
      echo "FAILED: $name; fix it and run this command again (finished steps are skipped)."
    } >&2
    exit 1
  fi
  grep '^NOTE:' "$log" || true
  printf '%-18s %8s s  %s\n' "$name" "$took" "$(date '+%F %T')" | tee -a "$SDK/times.log"
}

install_packages() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]} == 0)); then
    echo "all packages present"
    return
  fi
  echo "installing ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Adds deb-src entries for the archives the binary packages come from, when there are none.
enable_deb_src() {
  if grep -rqsE '^[[:space:]]*deb-src[[:space:]]|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  local d=/etc/apt/sources.list.d
  if [ -f $d/debian.sources ]; then
    echo "NOTE: enabling deb-src in $d/debian-src.sources"
    sed -E 's/^Types:.*/Types: deb-src/' $d/debian.sources | $SUDO tee $d/debian-src.sources >/dev/null
  elif grep -qE '^deb[[:space:]].*debian' /etc/apt/sources.list 2>/dev/null; then
    echo "NOTE: enabling deb-src in $d/debian-src.list"
    grep -E '^deb[[:space:]].*debian' /etc/apt/sources.list | sed 's/^deb/deb-src/' | $SUDO tee $d/debian-src.list >/dev/null
  else
    echo "NOTE: enabling deb-src (deb.debian.org) in $d/debian-src.sources"
    $SUDO tee $d/debian-src.sources >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  fi
}

# unpacked PKG: whether PKG's source is unpacked in $SRC/PKG, at its pinned version if it has one.
unpacked() {
  local dsc
  dsc=$(cat "$SRC/.$1.dsc" 2>/dev/null) && [ -d "$SRC/$1" ] || return 1
  [ -z "${pin_of[$1]:-}" ] || [ "$dsc" = "$1_${pin_of[$1]#*:}.dsc" ] || [ -f "$SRC/.$1.fallback" ]
}

# fetch PKG: downloads PKG's source package (pinned version, else bookworm's, else the newest)
# and unpacks it into $SRC/PKG with Debian's patches applied.
fetch() {
  local pkg=$1 pick dsc="" picks=() empty=$SRC/_empty
  mkdir -p "$empty"
  [ -z "${pin_of[$pkg]:-}" ] || picks+=("$pkg=${pin_of[$pkg]}" "$pkg/bookworm")
  picks+=("$pkg")
  for pick in "${picks[@]}"; do
    # (in an empty folder: apt-get leaves out the files it finds in place)
    dsc=$(cd "$empty" && apt-get source --print-uris -qq "$pick" 2>/dev/null | awk '$2 ~ /\.dsc$/ { print $2 }') || dsc=""
    if [ -z "$dsc" ]; then
      echo "$pick: not in the source lists"
      continue
    fi
    if (cd "$downloads" && apt-get source --download-only -qq "$pick"); then break; fi
    echo "$pick: download failed"
    dsc=""
  done
  if [ -z "$dsc" ]; then
    echo "no source package of $pkg could be downloaded" >&2
    return 1
  fi
  rm -rf "${SRC:?}/$pkg" "$SRC/.$pkg.dsc" "$SRC/.$pkg.fallback"
  if [ "$pick" != "${picks[0]}" ]; then
    echo "NOTE: $pkg: ${picks[0]} is not available; took $dsc"
    touch "$SRC/.$pkg.fallback"
  fi
  # apt-get has checked the files against the archive's signed lists.
  dpkg-source -x --no-copy "$downloads/$dsc" "$SRC/$pkg"
  echo "$dsc" >"$SRC/.$pkg.dsc"
}

get_sources() {
  local n pkg todo=()
  for n in "${selected[@]}"; do
    pkg=${source_of[$n]:-}
    [ -z "$pkg" ] || unpacked "$pkg" || todo+=("$pkg")
  done
  if ((${#todo[@]} == 0)); then
    echo "sources unpacked before"
    return
  fi
  enable_deb_src
  [ -n "$(apt-cache showsrc "${todo[0]}" 2>/dev/null)" ] || $SUDO apt-get update -qq
  for pkg in "${todo[@]}"; do fetch "$pkg"; done
}

t_all=$(now)
echo "SDK folder: $SDK; steps: ${selected[*]}"
echo "# $(date '+%F %T') steps ${selected[*]}" >>"$SDK/times.log"
run packages install_packages
run sources get_sources
for n in "${selected[@]}"; do
  script=$(echo "$steps_dir/$n"-*.sh)
  name=$(basename "$script" .sh)
  stamp=$done_dir/$name
  key="$(sha256sum <"$script" | cut -c1-64) $(cat "$SRC/.${source_of[$n]:-none}.dsc" 2>/dev/null || true)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ] && ! listed "$redo" "$n"; then
    echo "-- $name: done before, skipped (--redo $n runs it again)"
    continue
  fi
  rm -f "$stamp"
  run "$name" bash "$script"
  case $n in 00 | 08) ;; *) echo "$key" >"$stamp" ;; esac
done
echo "all done in $(awk -v a="$t_all" -v b="$(now)" 'BEGIN { printf "%.0f", b - a }') s; times in $SDK/times.log"
if [ -f "$SDK/oplever-mingw-sdk.tar.xz" ]; then ls -l "$SDK/oplever-mingw-sdk.tar.xz"; fi
