#!/bin/bash
# libpq (the client library only) from `apt-get source postgresql-15` (15.18, the version of
# Debian's libpq5). PostgreSQL's own autoconf build knows MinGW hosts; only src/interfaces/libpq
# (with the src/port and src/common pieces it needs) is built, SSL through the SDK's OpenSSL.
set -euo pipefail
. "$(dirname "$0")/env.sh"
S=$SRC/postgresql-15
B=$BLD/libpq
rm -rf "$B"; mkdir -p "$B"; cd "$B"
"$S/configure" --host="$HOST" --prefix="$PREFIX" \
  CC="$CC_W" CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib" \
  --without-readline --without-icu --without-zlib --without-gssapi --without-ldap \
  --with-ssl=openssl --disable-nls >configure.out
$NICE make -j"$JOBS" -C src/interfaces/libpq
make -C src/interfaces/libpq install
# pg_config.h too: Qt's psql driver includes it (Debian's libpq-dev ships it as well).
install -m644 "$S/src/include/postgres_ext.h" src/include/pg_config_ext.h src/include/pg_config.h "$PREFIX/include/"
rm -f "$PREFIX/lib/libpq.dll"   # PostgreSQL installs the DLL into lib/ too; bin/ is enough
