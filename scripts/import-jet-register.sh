#!/usr/bin/env bash
# Brings the register of the old system over from its Jet (Access .mdb) file:
# tables TEKENINGANALOOG and batch with every row, and the index TIFFNUMMER; a
# new record gets what Jet gives one (the next AutoNumber, No in a Yes/No
# field). A table with an AutoNumber holds its rows in that number's order,
# the order they were added in; one without, in the order mdb-export lists them.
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
for pair in "drawings:$drawings" "batches:$batches"; do
  file=${pair%%:*}
  table=${pair#*:}
  # The PostgreSQL dialect is read for either engine: only it tells an
  # AutoNumber (SERIAL) and a Yes/No field (BOOLEAN) from a Long Integer.
  mdb-schema --table "$table" --no-relations "$jet" postgres >"$work/$file.postgres.sql"
  if [[ $engine == sqlite ]]; then
    mdb-schema --table "$table" --no-relations "$jet" sqlite >"$work/$file.sqlite.sql"
  fi
  mdb-export --date-format '%Y-%m-%d' --datetime-format '%Y-%m-%d %H:%M:%S' \
    "$jet" "$table" >"$work/$file.csv"
done

# The fields of a table that its PostgreSQL dialect gives type $2, in lower case.
fields_of_type() {
  sed -n -E 's/^[[:space:]]*"([^"]+)"[[:space:]]+'"$2"'([[:space:],].*)?$/\1/p' -- "$1"
}

# mdb-schema's SQLite dialect writes an AutoNumber and a Yes/No field as a
# plain INTEGER. The AutoNumber becomes the table's INTEGER PRIMARY KEY, so a
# new record gets the next number; a Yes/No field is No unless set.
sqlite_table() {
  local file=$1
  awk -v autonumber="$(fields_of_type "$work/$file.postgres.sql" SERIAL)" \
    -v yesno="$(fields_of_type "$work/$file.postgres.sql" BOOLEAN)" '
    BEGIN {
      split(autonumber, names, "\n")
      for (i in names) if (names[i] != "") isAutonumber[names[i]] = 1
      split(yesno, names, "\n")
      for (i in names) if (names[i] != "") isYesno[names[i]] = 1
    }
    match($0, /^[[:space:]]*`[^`]+`/) {
      head = substr($0, 1, RLENGTH)
      rest = substr($0, RLENGTH + 1)
      name = tolower(head)
      gsub(/^[[:space:]]*`|`$/, "", name)
      if (name in isAutonumber) sub(/^[[:space:]]+INTEGER/, "& PRIMARY KEY", rest)
      if (name in isYesno) sub(/^[[:space:]]+INTEGER/, "& NOT NULL DEFAULT 0", rest)
      $0 = head rest
    }
    { print }' "$work/$file.sqlite.sql"
}

import_sqlite() {
  local target=$1
  if [[ -e $target || -L $target ]]; then
    fail "\"$target\" exists already: give the name of a new file"
  fi
  local folder
  folder=$(dirname -- "$target")
  [[ -d $folder ]] || fail "the folder \"$folder\" does not exist"

  # The rows first go into the tables as mdb-schema writes them, in a file of
  # their own, to be checked there: .import passes over a row that its table
  # refuses and goes on.
  (cd "$work" && sqlite3 -bail jet.sqlite) <<EOF
.read drawings.sqlite.sql
.read batches.sqlite.sql
.import --csv --skip 1 drawings.csv $drawings
.import --csv --skip 1 batches.csv $batches
EOF

  local duplicates
  duplicates=$(sqlite3 -bail "$work/jet.sqlite" "
    SELECT group_concat(TIFFNUMMER, ', ') FROM (
      SELECT TIFFNUMMER FROM \"$drawings\" WHERE TIFFNUMMER COLLATE NOCASE IN (
        SELECT TIFFNUMMER FROM \"$drawings\" WHERE TIFFNUMMER IS NOT NULL
        GROUP BY TIFFNUMMER COLLATE NOCASE HAVING count(*) > 1)
      ORDER BY TIFFNUMMER COLLATE NOCASE, TIFFNUMMER)")
  if [[ -n $duplicates ]]; then
    fail "TIFFNUMMER holds a file name more than once (case aside): $duplicates." \
      "The tool needs each name once: correct the Jet file and run again; nothing was written."
  fi

  # mdb-export writes NULL and empty text alike as an empty field; psql \copy
  # reads that as NULL, and so does this step, so both engines hold the same.
  # Without an INTEGER PRIMARY KEY the rowids follow the file's order.
  local copy
  copy=$(sqlite3 -bail "$work/jet.sqlite" "
    SELECT printf('INSERT INTO main.\"%w\" SELECT %s FROM jet.\"%w\" ORDER BY rowid;', m.name,
                  (SELECT group_concat(printf('NULLIF(\"%w\", '''')', c.name), ', ')
                   FROM pragma_table_info(m.name) c), m.name)
    FROM sqlite_master m WHERE m.type = 'table' AND m.name IN ('$drawings', '$batches')")
  sqlite_table drawings >"$work/drawings.sql"
  sqlite_table batches >"$work/batches.sql"

  # Built beside the target and renamed onto it when whole: a failed run leaves nothing.
  partial=$(mktemp -- "$folder/.$(basename -- "$target").XXXXXX")
  partial=$(realpath -- "$partial")
  # mktemp makes it private; a new file would follow the umask.
  chmod "$(printf '%o' $((0666 & ~8#$(umask))))" -- "$partial"
  (cd "$work" && sqlite3 -bail "$partial") <<EOF
.read drawings.sql
.read batches.sql
ATTACH 'jet.sqlite' AS jet;
BEGIN;
$copy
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

  # mdb-schema 1.0.0 writes PostgreSQL names in lower case. The rows go first
  # into copies of the tables that vanish at the end, to be checked before
  # any goes in.
  cat >"$work/load.sql" <<'EOF'
SET client_min_messages = warning;
\set SHOW_CONTEXT never
\i drawings.postgres.sql
\i batches.postgres.sql
CREATE TEMPORARY TABLE jet_drawings (LIKE tekeninganaloog) ON COMMIT DROP;
CREATE TEMPORARY TABLE jet_batches (LIKE batch) ON COMMIT DROP;
\copy jet_drawings FROM 'drawings.csv' WITH (FORMAT csv, HEADER true)
\copy jet_batches FROM 'batches.csv' WITH (FORMAT csv, HEADER true)
DO $$
DECLARE
  clashes text;
  f record;
BEGIN
  -- Every clash at once, as the index TIFFNUMMER below would compare them.
  SELECT string_agg(tiffnummer, ', ' ORDER BY lower(tiffnummer), tiffnummer COLLATE "C")
    INTO clashes FROM jet_drawings
   WHERE lower(tiffnummer) IN (SELECT lower(tiffnummer) FROM jet_drawings
                               GROUP BY 1 HAVING count(*) > 1);
  IF clashes IS NOT NULL THEN
    RAISE EXCEPTION 'TIFFNUMMER holds a file name more than once (case aside): %. %', clashes,
      'The tool needs each name once: correct the Jet file and run again; nothing was written.';
  END IF;

  -- The Jet file's own indexes on TIFFNUMMER or BATCHNUMMER give way to the
  -- tool's, so each field has one.
  FOR f IN SELECT i.indexrelid::regclass AS name FROM pg_index i
           JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0]
           WHERE i.indrelid = 'tekeninganaloog'::regclass AND i.indnatts = 1
             AND a.attname IN ('tiffnummer', 'batchnummer')
             AND NOT EXISTS (SELECT FROM pg_constraint c WHERE c.conindid = i.indexrelid)
  LOOP
    EXECUTE format('DROP INDEX %s', f.name);
  END LOOP;

  -- A table with an AutoNumber in that number's order, as SQLite keeps its
  -- INTEGER PRIMARY KEY; another in the file's order.
  FOR f IN SELECT t.name, t.copy, (SELECT quote_ident(column_name) FROM information_schema.columns
                                   WHERE table_schema = current_schema() AND table_name = t.name
                                     AND column_default LIKE 'nextval(%') AS autonumber
           FROM (VALUES ('tekeninganaloog', 'jet_drawings'), ('batch', 'jet_batches')) AS t(name, copy)
  LOOP
    EXECUTE format('INSERT INTO %I SELECT * FROM %I ORDER BY %s', f.name, f.copy,
                   coalesce(f.autonumber, 'ctid'));
  END LOOP;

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
CREATE UNIQUE INDEX tiffnummer ON tekeninganaloog (lower(tiffnummer));
CREATE INDEX tekeninganaloog_batchnummer ON tekeninganaloog (batchnummer);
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
