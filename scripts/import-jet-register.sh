#!/usr/bin/env bash
# Brings the register of the old system over from its Jet (Access .mdb) file:
# tables TEKENINGANALOOG and batch, every row in the order the Jet file holds
# it, and the index TIFFNUMMER.
#
#   import-jet-register.sh JETFILE.mdb LOCATION
#
# LOCATION is an SQLite file that does not exist yet, or
# postgresql://user@host:port/dbname of a database without those tables; the
# password comes from PGPASSWORD or ~/.pgpass, never from the URL.
# Needs mdbtools (mdb-tables, mdb-schema, mdb-export) and sqlite3 or psql.
# Written against mdbtools 1.0.0, the version of Debian 12.
set -euo pipefail

say() { printf 'import-jet-register: %s\n' "$*" >&2; }
fail() {
  say "$*"
  exit 1
}
usage() {
  echo "usage: import-jet-register.sh JETFILE.mdb LOCATION" >&2
  echo "  LOCATION: a new SQLite file, or postgresql://user@host:port/dbname of an empty database" >&2
  exit 2
}

[[ $# -eq 2 && -n $1 && -n $2 ]] || usage
jet=$1
location=$2

[[ -f $jet && -r $jet ]] || fail "cannot read the Jet file \"$jet\""
jet=$(realpath -- "$jet")

for tool in mdb-tables mdb-schema mdb-export; do
  command -v "$tool" >/dev/null || fail "$tool is missing: install it with: sudo apt-get install mdbtools"
done
version=$(mdb-schema --version 2>/dev/null || true)
if [[ $version != "mdbtools v1.0.0" ]]; then
  say "warning: written for mdbtools v1.0.0, found \"${version:-an unknown version}\"; check the result"
fi

case $location in
postgresql://* | postgres://*) engine=postgres ;;
*) engine=sqlite ;;
esac

# A password in the URL would end up in the shell's history and in messages.
if [[ $engine == postgres ]]; then
  authority=${location#*://}
  authority=${authority%%/*}
  if [[ $authority == *@* && ${authority%@*} == *:* ]]; then
    fail "the URL holds a password: leave it out and put it in PGPASSWORD or ~/.pgpass"
  fi
  command -v psql >/dev/null || fail "psql is missing: sudo apt-get install postgresql-client"
else
  command -v sqlite3 >/dev/null || fail "sqlite3 is missing: sudo apt-get install sqlite3"
fi

work=$(mktemp -d)
partial=""
cleanup() {
  rm -rf -- "$work"
  if [[ -n $partial ]]; then rm -f -- "$partial"; fi
}
trap cleanup EXIT

# Jet names tables without regard to case, and so does mdb-export; mdb-schema
# --table wants the name exactly as the file spells it.
tables=$(mdb-tables -1 "$jet") || fail "mdb-tables cannot read \"$jet\""
jet_table() {
  grep -ixF -m 1 -- "$1" <<<"$tables" || fail "the Jet file has no table $1"
}
drawings=$(jet_table TEKENINGANALOOG)
batches=$(jet_table batch)

# Both tools write UTF-8 whatever the environment says; ISO dates read the
# same on every server, where the default "%x %X" gives a two-digit year.
export MDBICONV=UTF-8
backend=$([[ $engine == postgres ]] && echo postgres || echo sqlite)
for pair in "drawings:$drawings" "batches:$batches"; do
  file=${pair%%:*}
  table=${pair#*:}
  mdb-schema --table "$table" --no-relations "$jet" "$backend" >"$work/$file.sql"
  mdb-export --date-format '%Y-%m-%d' --datetime-format '%Y-%m-%d %H:%M:%S' \
    "$jet" "$table" >"$work/$file.csv"
done

import_sqlite() {
  local target=$1
  if [[ -e $target || -L $target ]]; then
    fail "\"$target\" exists already: give the name of a new file"
  fi
  local folder
  folder=$(dirname -- "$target")
  [[ -d $folder ]] || fail "the folder \"$folder\" does not exist"
  # Built beside the target and renamed onto it when whole: a failed run leaves nothing.
  partial=$(mktemp -- "$folder/.$(basename -- "$target").XXXXXX")
  partial=$(realpath -- "$partial")
  # mktemp makes it private; a new file would follow the umask.
  chmod "$(printf '%o' $((0666 & ~8#$(umask))))" -- "$partial"

  # .import appends in file order, so the rowids keep the Jet file's order.
  (cd "$work" && sqlite3 -bail "$partial") <<EOF
.read drawings.sql
.read batches.sql
.import --csv --skip 1 drawings.csv $drawings
.import --csv --skip 1 batches.csv $batches
EOF

  # mdb-export writes NULL and empty text alike as an empty field; psql \copy
  # reads that as NULL, and so does this step, so both engines hold the same.
  local nullify
  nullify=$(sqlite3 -bail "$partial" "
    SELECT printf('UPDATE \"%w\" SET %s;', m.name,
                  (SELECT group_concat(printf('\"%w\" = NULLIF(\"%w\", '''')', c.name, c.name), ', ')
                   FROM pragma_table_info(m.name) c))
    FROM sqlite_master m WHERE m.type = 'table' AND m.name IN ('$drawings', '$batches')")

  local duplicates
  duplicates=$(sqlite3 -bail "$partial" "
    SELECT group_concat(TIFFNUMMER, ', ') FROM (
      SELECT TIFFNUMMER FROM \"$drawings\" WHERE TIFFNUMMER COLLATE NOCASE IN (
        SELECT TIFFNUMMER FROM \"$drawings\" WHERE TIFFNUMMER IS NOT NULL
        GROUP BY TIFFNUMMER COLLATE NOCASE HAVING count(*) > 1)
      ORDER BY TIFFNUMMER)")
  if [[ -n $duplicates ]]; then
    fail "TIFFNUMMER holds a file name more than once (case aside): $duplicates." \
      "The tool needs each name once: correct the Jet file and run again; nothing was written."
  fi

  sqlite3 -bail "$partial" <<EOF
BEGIN;
$nullify
CREATE UNIQUE INDEX TIFFNUMMER ON "$drawings" (TIFFNUMMER COLLATE NOCASE);
CREATE INDEX TEKENINGANALOOG_BATCHNUMMER ON "$drawings" (BATCHNUMMER);
COMMIT;
EOF

  mv -n -- "$partial" "$target" || true
  [[ ! -e $partial ]] || fail "\"$target\" appeared meanwhile: nothing was written"
  partial=""
  counts=$(sqlite3 -separator ' ' "$target" \
    "SELECT (SELECT count(*) FROM \"$drawings\"), (SELECT count(*) FROM \"$batches\")")
}

import_postgres() {
  local url=$1
  local run=(psql -X -q -v ON_ERROR_STOP=1 -d "$url")
  export PGCLIENTENCODING=UTF8
  local present
  present=$("${run[@]}" -At -c "
    SELECT string_agg(relname, ', ') FROM pg_catalog.pg_class
    WHERE relnamespace = current_schema()::regnamespace
      AND lower(relname) IN ('tekeninganaloog', 'batch')") || fail "cannot reach the database"
  [[ -z $present ]] || fail "the database holds $present already: give an empty database"

  # mdb-schema 1.0.0 writes PostgreSQL names in lower case, and names the Jet
  # index TIFFNUMMER "tekeninganaloog_tiffnummer_idx".
  cat >"$work/load.sql" <<'EOF'
SET client_min_messages = warning;
\i drawings.sql
\i batches.sql
\copy tekeninganaloog FROM 'drawings.csv' WITH (FORMAT csv, HEADER true)
\copy batch FROM 'batches.csv' WITH (FORMAT csv, HEADER true)
DROP INDEX IF EXISTS tekeninganaloog_tiffnummer_idx;
CREATE UNIQUE INDEX tiffnummer ON tekeninganaloog (lower(tiffnummer));
CREATE INDEX tekeninganaloog_batchnummer ON tekeninganaloog (batchnummer);
DO $$
DECLARE
  f record;
BEGIN
  -- A Jet Yes/No field is No unless set: mdb-schema writes NOT NULL without that default.
  FOR f IN SELECT table_name, column_name FROM information_schema.columns
           WHERE table_schema = current_schema() AND table_name IN ('tekeninganaloog', 'batch')
             AND data_type = 'boolean' AND is_nullable = 'NO' AND column_default IS NULL
  LOOP
    EXECUTE format('ALTER TABLE %I ALTER COLUMN %I SET DEFAULT false', f.table_name, f.column_name);
  END LOOP;
  -- A Jet AutoNumber becomes SERIAL; its sequence must go on after the loaded numbers.
  FOR f IN SELECT table_name, column_name FROM information_schema.columns
           WHERE table_schema = current_schema() AND table_name IN ('tekeninganaloog', 'batch')
             AND column_default LIKE 'nextval(%'
  LOOP
    EXECUTE format('SELECT setval(pg_get_serial_sequence(%L, %L), coalesce(max(%I), 0) + 1, false) FROM %I',
                   f.table_name, f.column_name, f.column_name, f.table_name);
  END LOOP;
END
$$;
EOF
  # One transaction: a failed run leaves the database as it was.
  (cd "$work" && "${run[@]}" --single-transaction -f load.sql) ||
    fail "the import stopped (see above); nothing was written"
  counts=$("${run[@]}" -At -F ' ' -c \
    "SELECT (SELECT count(*) FROM tekeninganaloog), (SELECT count(*) FROM batch)")
}

counts=""
if [[ $engine == postgres ]]; then
  import_postgres "$location"
else
  import_sqlite "$location"
fi
read -r drawing_count batch_count <<<"$counts"
echo "Imported $drawing_count drawings and $batch_count batches into $location"
echo "Start the tool on it: oplever --register $location"
