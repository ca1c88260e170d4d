#!/usr/bin/env bash
# Builds the Debian package and checks its contents and declared dependencies.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  exit 1
}
deb=$(ls "$work"/oplever_*.deb)
echo "package: $(basename "$deb")"

fail() {
  echo "package check failed: $*" >&2
  exit 1
}

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/oplever ./usr/bin/oplever-window ./usr/share/applications/oplever.desktop \
  ./usr/share/icons/hicolor/scalable/apps/oplever.svg ./usr/share/man/man1/oplever.1.gz; do
  grep -q " $path\$" <<<"$contents" || fail "$path is not in the package"
done
if grep -qE '\./usr/(include|lib/.*\.a$)' <<<"$contents"; then
  fail "the package holds build files"
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for package in libqt6core6 libqt6widgets6 libsqlite3-0 libpq5 qt6-qpa-plugins; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends does not name $package"
done

# The packaged program runs, and its manual page is the help text.
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/oplever" --version | grep -q '^oplever ' || fail "the packaged program does not run"
# The window's program is linked completely (a missing library shows as "not found").
if ldd "$work/root/usr/bin/oplever-window" | grep -q 'not found'; then
  fail "the packaged window program lacks a library"
fi
zcat "$work/root/usr/share/man/man1/oplever.1.gz" | grep -q 'init-register' || fail "the manual page lacks the commands"
grep -q '^Exec=oplever$' "$work/root/usr/share/applications/oplever.desktop" || fail "the desktop entry does not start oplever"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/root/usr/share/applications/oplever.desktop" || fail "the desktop entry is not valid"
fi
echo "package checks passed"
