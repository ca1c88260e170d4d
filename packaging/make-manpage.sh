#!/usr/bin/env bash
# Makes the manual page from `oplever --help`, so the two never differ.
#   make-manpage.sh OPLEVER_BINARY OUTPUT_FILE
set -euo pipefail
binary=$1
output=$2
version=$("$binary" --version | awk '{print $2}')
{
  echo ".TH OPLEVER 1 \"\" \"oplever $version\" \"User Commands\""
  echo ".SH NAME"
  echo "oplever \\- register scanned drawings and write delivery lists"
  echo ".SH DESCRIPTION"
  echo ".nf"
  # Backslashes and leading dots or quotes must not be read as roff requests.
  "$binary" --help | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
  echo ".fi"
} >"$output"
