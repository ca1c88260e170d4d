#!/bin/bash
# SQLite from `apt-get source sqlite3` (3.40.1): the amalgamation is generated with the host's
# tools (configure + make sqlite3.c, needs tclsh), then cross-compiled into sqlite3.dll with the
# compile options of Debian's own build.
set -euo pipefail
. "$(dirname "$0")/env.sh"
S=$SRC/sqlite3
G=$BLD/sqlite-gen
mkdir -p "$G" && cd "$G"
[ -f Makefile ] || "$S/configure" --disable-tcl >/dev/null
$NICE make sqlite3.c >/dev/null     # make redoes a half-written sqlite3.c itself
# The SQLITE_* options of Debian's debian/rules.
DEFS="-DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS3
 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1
 -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB
 -DSQLITE_ALLOW_ROWID_IN_VIEW -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1
 -DSQLITE_ENABLE_LOAD_EXTENSION -DSQLITE_ENABLE_JSON1 -DSQLITE_LIKE_DOESNT_MATCH_BLOBS
 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS3_TOKENIZER=1 -DSQLITE_USE_URI=1
 -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_PREUPDATE_HOOK -DSQLITE_ENABLE_SESSION
 -DSQLITE_ENABLE_STMTVTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000
 -DSQLITE_ENABLE_FTS4 -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_MATH_FUNCTIONS"
# shellcheck disable=SC2086 # DEFS is a list of options
$NICE $CC_W -O2 -fno-strict-aliasing $DEFS -DSQLITE_API='__declspec(dllexport)' \
  -shared -o sqlite3.dll sqlite3.c -Wl,--out-implib,libsqlite3.dll.a -static-libgcc
cp sqlite3.dll "$PREFIX/bin/"
cp libsqlite3.dll.a "$PREFIX/lib/"
cp sqlite3.h sqlite3ext.h "$PREFIX/include/"
cat > "$PREFIX/lib/pkgconfig/sqlite3.pc" <<PC
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SQLite
Description: SQL database engine (Debian sqlite3 $(cat "$S/VERSION") source, MinGW build)
Version: $(cat "$S/VERSION")
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
PC
