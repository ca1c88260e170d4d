#!/usr/bin/env bash
# Makes the manual page from `oplever --help`, so the two never differ.
#   make-manpage.sh OPLEVER_BINARY OUTPUT_FILE [LANGUAGE]
# LANGUAGE is en (the default) or nl.
set -euo pipefail
binary=$1
output=$2
export OPLEVER_LANGUAGE=${3:-en}
version=$("$binary" --version | awk '{print $2}')
if [[ $OPLEVER_LANGUAGE == nl ]]; then
  name="oplever \\- gescande tekeningen registreren en opleverlijsten schrijven"
else
  name="oplever \\- register scanned drawings and write delivery lists"
fi
{
  echo ".TH OPLEVER 1 \"\" \"oplever $version\" \"User Commands\""
  echo ".SH NAME"
  echo "$name"
  echo ".SH DESCRIPTION"
  echo ".nf"
  # Backslashes and leading dots or quotes must not be read as roff requests.
  "$binary" --help | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
  echo ".fi"
} >"$output"
