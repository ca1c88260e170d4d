#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Oplever need.
# Packages already present are skipped, so a second run only checks.
# With --windows also what the Windows build needs: the MinGW-w64 cross
# compilers (posix threads), Wine to run its tests and NSIS for its installer.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-qpa-plugins
  # Qt's SQL drivers: the tests use them as another workstation would.
  libqt6sql6-sqlite libqt6sql6-psql
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libgtest-dev
  postgresql postgresql-client libpq-dev
  sqlite3 libsqlite3-dev
  libtiff-dev libtiff-tools libssl-dev
  xvfb xauth x11-apps imagemagick fonts-dejavu-core xdotool
  util-linux dpkg-dev desktop-file-utils strace openssl
  # the scanner and image tools whose files the scan check is tried on (tests/writers)
  sane-utils libsane1 graphicsmagick ghostscript poppler-utils python3 python3-numpy python3-tifffile
)

if [[ ${1:-} == --windows ]]; then
  packages+=(mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 nsis xz-utils)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
