#!/usr/bin/env bash
# Every text a person reads is in both languages. lupdate, run over the
# sources into copies of the translation files, must find:
#   - no Dutch text unfinished, and no English plural form missing;
#   - every text in the context the program looks it up in (a context named
#     like a helper struct, "...Text", means lupdate could not place a call);
#   - nothing to warn about.
#   complete.sh LUPDATE SOURCE_FOLDER TRANSLATIONS_FOLDER
set -euo pipefail
lupdate=$1
sources=$2
translations=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

for language in nl en; do
  cp "$translations/oplever_$language.ts" "$work/$language.ts"
  only_plurals=()
  [[ $language == en ]] && only_plurals=(-pluralonly)
  "$lupdate" -I "$sources" -recursive "$sources" -ts "$work/$language.ts" \
    -no-obsolete -locations none "${only_plurals[@]}" >"$work/$language.log" 2>&1
  if grep -E '^/.*:[0-9]+: ' "$work/$language.log"; then
    echo "lupdate warned about the sources (above)"
    status=1
  fi
  if grep -E '<name>[A-Za-z]+Text</name>' "$work/$language.ts"; then
    echo "texts in a context the program never looks up (above)"
    status=1
  fi
done

# A message spans from <message to </message>; print those still unfinished.
unfinished() {
  awk -v only_plural="$2" '
    /<message/ { block = ""; plural = ($0 ~ /numerus="yes"/) }
    { block = block $0 "\n" }
    /<\/message>/ {
      if (block ~ /type="unfinished"/ && (!only_plural || plural)) { print block; count++ }
    }
    END { exit count > 0 }' "$1"
}
if ! unfinished "$work/nl.ts" 0; then
  echo "Dutch texts missing (above): run 'ninja update_translations' and translate them in translations/oplever_nl.ts"
  status=1
fi
if ! unfinished "$work/en.ts" 1; then
  echo "English plural forms missing (above): fill them in translations/oplever_en.ts"
  status=1
fi
exit $status
