#!/usr/bin/env bash
# Benchmarks of intake, start and delivery, each against its floor: the least
# work the same job needs, done by a small program on the same machine in the
# same run. Prints one table and writes it to bench/RESULTS.md.
#
#   bash bench/run.sh [--quick] [--disk]
#   BENCH_ONLY=link bash bench/run.sh [--quick]
#
#   --quick   a tenth of the sizes and three runs per case (a minute or two);
#             the link intakes of 2,000 and 200 scans keep their sizes
#   --disk    keep registers and scans on disk instead of in memory (/dev/shm);
#             every durable insert then waits for the disk, and the full run
#             takes far longer than 15 minutes
#   BENCH_ONLY=link
#             only the link cases (bench/link.sh), for work on the round
#             trips; their table goes to build-bench/RESULTS-link.md and
#             bench/RESULTS.md is left as it is. Unset: every case.
#
# Needs what scripts/install-deps.sh installs (sqlite3, psql, the PostgreSQL
# server programs, openssl) and python3 for bench/delay_proxy.py, which puts a
# 5 ms delay each way between the tool and PostgreSQL for the link cases;
# strace is used when present to count sync calls.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
quick=0
on_disk=0
for arg in "$@"; do
  case "$arg" in
  --quick) quick=1 ;;
  --disk) on_disk=1 ;;
  -h | --help)
    sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *)
    echo "bench: unknown option $arg (try --help)" >&2
    exit 2
    ;;
  esac
done
only=${BENCH_ONLY:-}
case "$only" in
"" | all) only=all ;;
link) ;;
*)
  echo "bench: unknown BENCH_ONLY=$only (link, or unset for every case)" >&2
  exit 2
  ;;
esac
all=1
[[ $only == link ]] && all=0

if ((quick)); then
  runs=3
  small_scans=1000      # intake in 10 subfolders
  large_scans=10000     # intake in one folder
  batch_records=10000   # start and delivery register
  drawings=100000
  big_batch=10000       # drawings of the delivered batch
else
  runs=5
  small_scans=10000
  large_scans=100000
  batch_records=100000
  drawings=1000000
  big_batch=100000
fi
disk_scans=1000 # the sample on disk, same in both modes
# Large scans for the fingerprints: 5 MB each, on one file system.
large_scan_bytes=$((5 * 1024 * 1024))
if ((quick)); then fingerprint_scans=100; else fingerprint_scans=1000; fi
# A0 scans per run of the intake with decoding, of each kind.
if ((quick)); then a0_scans=2; else a0_scans=4; fi
# The link case takes in as many scans as the intake in subfolders.
link_scans=$small_scans
link_delay_ms=5
subfolders=10
# shellcheck source=bench/link.sh
source "$root/bench/link.sh"

python=$(command -v /usr/bin/python3 || command -v python3 || true)
[[ -n "$python" ]] || { echo "bench: python3 is missing" >&2; exit 1; }
for tool in cmake ninja sqlite3 psql tiffinfo openssl; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench: $tool is missing; run scripts/install-deps.sh" >&2
    exit 1
  fi
done

began=$(date +%s)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
say() { printf 'bench: %s\n' "$*" >&2; }

# ---------------------------------------------------------------- build
build="$root/build-bench"
say "building (Release) in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target oplever bench_programs -- -j "$(nproc)" >"$build/bench-build.log" 2>&1 || {
  tail -n 40 "$build/bench-build.log" >&2
  exit 1
}
oplever="$build/src/oplever"
measure="$build/bench/bench_measure"
make_scans="$build/bench/bench_scans"
a0_scans_bin="$build/bench/bench_a0_scans"
floor_sqlite="$build/bench/floor_intake_sqlite"
floor_pg="$build/bench/floor_intake_pg"
window_start="$build/bench/bench_window_start"
tiffinfo=$(command -v tiffinfo)
hash_files="$build/bench/bench_hash_files"

# ---------------------------------------------------------------- work folders
shm_free_kib() { df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }'; }
if ((!on_disk)) && [[ -d /dev/shm && -w /dev/shm ]] && (($(shm_free_kib || echo 0) > 8 * 1024 * 1024)); then
  work=$(mktemp -d /dev/shm/oplever-bench.XXXXXX)
  medium="memory (/dev/shm)"
else
  work=$(mktemp -d "${TMPDIR:-/var/tmp}/oplever-bench.XXXXXX")
  medium="disk ($(df -P "$work" | awk 'NR == 2 { print $1 }'))"
fi
disk_work=$(mktemp -d "${TMPDIR:-/var/tmp}/oplever-bench-disk.XXXXXX")
pg_state="$work/pg"
pg_started=0
proxy_pid=""
cleanup() {
  if [[ -n "$proxy_pid" ]]; then
    kill "$proxy_pid" 2>/dev/null || true
    wait "$proxy_pid" 2>/dev/null || true
  fi
  tls_server_stop
  if ((pg_started)); then
    bash "$root/tests/pg/pg-server.sh" stop "$pg_state" >/dev/null 2>&1 || true
  fi
  rm -rf "$work" "$disk_work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
results="$work/results"
mkdir -p "$results" "$work/data" "$work/logs"
say "data in $medium: $work"

# The window is started as a user starts it: `oplever` without a command,
# which runs the window program beside it. Here that program is
# bench_window_start, the same start ending once the window is first painted.
# (Beside the build, not in $work: /dev/shm may not allow running programs.)
window_bin="$build/bench/window-bin"
rm -rf "$window_bin"
mkdir -p "$window_bin"
cp "$oplever" "$window_bin/oplever"
ln -s "$window_start" "$window_bin/oplever-window"

# ---------------------------------------------------------------- helpers
fail() {
  say "FAILED: $*"
  exit 1
}

# timed RESULT LOG COMMAND...: one measured run; stops the benchmark when it fails.
timed() {
  local result=$1 log=$2
  shift 2
  if ! "$measure" "$result" -- "$@" >"$log" 2>&1; then
    cat "$log" >&2
    fail "$*"
  fi
}

sqlite_value() { sqlite3 "$1" "$2"; }

expect() { # expect WHAT ACTUAL WANTED
  [[ "$2" == "$3" ]] || fail "$1: got $2, expected $3"
}

count_files() { find "$1" -type f | wc -l | tr -d ' '; }

# Batch number text as the start writes it: at least two digits.
batch_text() { printf '%02d' "$1"; }

new_register() { # new_register SQLITE_FILE
  "$oplever" --register "$1" --data-dir "$work/data" --export-root "$work/unused" init-register >/dev/null
}

# ---------------------------------------------------------------- PostgreSQL
bash "$root/tests/pg/pg-server.sh" start "$pg_state" >/dev/null
pg_started=1
pg_url=$(cat "$pg_state/url")
pg_port=$(cat "$pg_state/port")
PGPASSWORD=$(sed -E 's|^postgresql://[^:]+:([^@]*)@.*$|\1|' <<<"$pg_url")
export PGPASSWORD
export PGOPTIONS='-c client_min_messages=warning'
pg_base="postgresql://oplever@127.0.0.1:$pg_port"
pg_sql() { psql "$pg_base/${2:-postgres}" -X -q -v ON_ERROR_STOP=1 -tA -c "$1"; }

# ---------------------------------------------------------------- seeding
big_batch_number=$(((drawings - big_batch) / 10))
empty_batch_number=$((batch_records - 1))
big_batch_text=$(batch_text "$big_batch_number")
empty_batch_text=$(batch_text "$empty_batch_number")

# $batch_records batch records (00, 01, ...); $drawings drawings, ten to a
# batch in order of intake, the last $big_batch of them in batch $big_batch_text.
pg_two_digits() { echo "(CASE WHEN ($1) < 10 THEN '0' || ($1) ELSE ($1)::text END)"; }
seed_sql() { # seed_sql sqlite|postgres
  local fmt3 fmt7 batchno range_b range_d
  if [[ $1 == sqlite ]]; then
    range_b="(WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < $batch_records - 1) SELECT n FROM k) AS s"
    range_d="(WITH RECURSIVE d(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM d WHERE n < $drawings - 1) SELECT n FROM d) AS s"
    batchno="printf('%02d', CASE WHEN n < $((drawings - big_batch)) THEN n / 10 ELSE $big_batch_number END)"
    fmt3="printf('%03d', n % 1000)"
    fmt7="printf('%07d', n)"
    echo "PRAGMA synchronous = OFF; BEGIN;"
    echo "INSERT INTO batch (batchnummer, districtsnaam_kort, Organisatie_ontvangst, adres_ontvangst, plaats_ontvangst, postcodeontvangst)"
    echo "  SELECT printf('%02d', n), 'Inn', 'Velmaro', 'Kornelaan 58', 'Brammerveen', '7399 QX' FROM $range_b;"
  else
    range_b="generate_series(0, $batch_records - 1) AS s(n)"
    range_d="generate_series(0, $drawings - 1) AS s(n)"
    batchno=$(pg_two_digits "CASE WHEN n < $((drawings - big_batch)) THEN n / 10 ELSE $big_batch_number END")
    fmt3="lpad((n % 1000)::text, 3, '0')"
    fmt7="lpad(n::text, 7, '0')"
    echo "BEGIN;"
    echo "INSERT INTO batch (batchnummer, districtsnaam_kort, Organisatie_ontvangst, adres_ontvangst, plaats_ontvangst, postcodeontvangst)"
    echo "  SELECT $(pg_two_digits n), 'Inn', 'Velmaro', 'Kornelaan 58', 'Brammerveen', '7399 QX' FROM $range_b;"
  fi
  echo "INSERT INTO TEKENINGANALOOG (BATCHNUMMER, DISTRICTSNAAM_KORT, TYPETEKENING, DOCUMENTSOORT, TEKENINGNAAM, TEK_TOEV, TIFFNUMMER, DATUM)"
  echo "  SELECT $batchno, 'INN', 'GEUL', 'GBKN', $fmt3 || '.' || $fmt7, CASE WHEN n % 10 = 0 THEN 'BIJLAGE' END,"
  echo "         CASE WHEN n % 10 = 0 THEN 'B' ELSE '' END || $fmt3 || '_' || $fmt7 || '.TIF', '16 05 2000' FROM $range_d;"
  echo "COMMIT;"
}

empty_sqlite="$work/data/empty.sqlite"
big_sqlite="$work/data/big.sqlite"
new_register "$empty_sqlite"
pg_sql "CREATE DATABASE bench_empty" >/dev/null
"$oplever" --register "$pg_base/bench_empty" --data-dir "$work/data" --export-root "$work/unused" init-register >/dev/null

# The big registers are seeded just before the cases that read them, the
# PostgreSQL one checkpointed, so no background work from the load runs into
# another case's timing.
seed_big_sqlite() {
  say "seeding the SQLite register: $batch_records batch records, $drawings drawings"
  new_register "$big_sqlite"
  seed_sql sqlite | sqlite3 "$big_sqlite" >/dev/null
  expect "seeded drawings" "$(sqlite_value "$big_sqlite" 'SELECT COUNT(*) FROM TEKENINGANALOOG')" "$drawings"
}
seed_big_pg() {
  say "seeding the PostgreSQL register: $batch_records batch records, $drawings drawings"
  pg_sql "CREATE DATABASE bench_big" >/dev/null
  "$oplever" --register "$pg_base/bench_big" --data-dir "$work/data" --export-root "$work/unused" init-register >/dev/null
  seed_sql postgres | psql "$pg_base/bench_big" -X -q -v ON_ERROR_STOP=1 >/dev/null
  pg_sql "VACUUM ANALYZE" bench_big
  pg_sql "CHECKPOINT" >/dev/null
  expect "seeded drawings (PostgreSQL)" "$(pg_sql 'SELECT COUNT(*) FROM TEKENINGANALOOG' bench_big)" "$drawings"
}

# ---------------------------------------------------------------- cases
# Each case runs the tool and its floor $runs times, alternating which goes
# first, each on fresh copies of its input. Results: one line per run in
# $results/CASE.tool and CASE.floor ("wall user system peak_rss_kib").

# intake_trial CASE WHO ENGINE SCANS FOLDERS BASE
intake_trial() {
  local case=$1 who=$2 engine=$3 scans=$4 folders=$5 base=$6
  local dir="$base/$case-$who" register
  rm -rf "$dir"
  mkdir -p "$dir"
  "$make_scans" "$dir/scans" "$scans" "$folders"
  if [[ $engine == sqlite ]]; then
    register="$dir/register.sqlite"
    cp "$empty_sqlite" "$register"
  else
    local db="trial_${case//-/_}_$who"
    pg_sql "DROP DATABASE IF EXISTS $db" >/dev/null
    pg_sql "CREATE DATABASE $db TEMPLATE bench_empty" >/dev/null
    pg_sql "CHECKPOINT" >/dev/null
    register="$pg_base/$db"
  fi
  local floor_program=$floor_pg
  [[ $engine == sqlite ]] && floor_program=$floor_sqlite
  if [[ $who == tool ]]; then
    timed "$results/$case.tool" "$dir/log" "$oplever" --register "$register" --data-dir "$work/data" \
      --export-root "$dir/export" intake "$dir/scans"
  elif [[ $who == floor ]]; then
    # The SQLite floor also keeps each scan's fingerprint, as the tool does.
    local keep=--check
    [[ $engine == sqlite ]] && keep=--fingerprint
    # The tool decodes every new scan's image data; so does the floor.
    timed "$results/$case.floor" "$dir/log" "$floor_program" "$register" "$dir/export" "$dir/scans" --grouped "$keep" --decode
  elif [[ $who == bare ]]; then
    timed "$results/$case.bare" "$dir/log" "$floor_program" "$register" "$dir/export" "$dir/scans" --grouped
  else
    timed "$results/$case.filefloor" "$dir/log" "$floor_program" "$register" "$dir/export" "$dir/scans" --check --decode
  fi
  expect "$case $who: files in the export folder" "$(count_files "$dir/export")" "$scans"
  expect "$case $who: files left behind" "$(count_files "$dir/scans")" 0
  if [[ $engine == sqlite ]]; then
    expect "$case $who: drawings" "$(sqlite_value "$register" 'SELECT COUNT(*) FROM TEKENINGANALOOG')" "$scans"
  else
    expect "$case $who: drawings" "$(pg_sql 'SELECT COUNT(*) FROM TEKENINGANALOOG' "$db")" "$scans"
    pg_sql "DROP DATABASE $db" >/dev/null
  fi
  rm -rf "$dir"
}

# start_trial WHO [window]: a start on a copy of the big register.
start_trial() {
  local who=$1 kind=${2:-cli}
  local dir="$work/start-$who"
  rm -rf "$dir"
  mkdir -p "$dir/empty"
  cp "$big_sqlite" "$dir/register.sqlite"
  if [[ $kind == window ]]; then
    timed "$results/window-start.tool" "$dir/log" env QT_QPA_PLATFORM=offscreen \
      timeout 120 "$window_bin/oplever" --register "$dir/register.sqlite" --data-dir "$work/data" \
      --export-root "$dir/export"
  elif [[ $who == tool ]]; then
    timed "$results/start.tool" "$dir/log" "$oplever" --register "$dir/register.sqlite" --data-dir "$work/data" \
      --export-root "$dir/export" intake "$dir/empty"
  else
    timed "$results/start.floor" "$dir/log" "$floor_sqlite" "$dir/register.sqlite" "$dir/export" "$dir/empty"
  fi
  expect "start $who: batch records" "$(sqlite_value "$dir/register.sqlite" 'SELECT COUNT(*) FROM batch')" \
    "$((batch_records + 1))"
  [[ -d "$dir/export/$batch_records" ]] || fail "start $who: no export folder $batch_records"
  rm -rf "$dir"
}

delivery_query() { # delivery_query BATCH_TEXT: the list's query, as the delivery runs it
  printf '%s' "SELECT TEKENINGANALOOG.DRAGERNUMMER, TEKENINGANALOOG.BATCHNUMMER, TEKENINGANALOOG.DISTRICTSNAAM_KORT, TEKENINGANALOOG.VERZORGINGSGEBIEDKRT, TEKENINGANALOOG.TYPETEKENING, TEKENINGANALOOG.DOCUMENTSOORT, TEKENINGANALOOG.TEKENINGNAAM, TEKENINGANALOOG.TEK_TOEV, TEKENINGANALOOG.TIFFNUMMER, TEKENINGANALOOG.STATUSAANW From TEKENINGANALOOG WHERE (((TEKENINGANALOOG.BATCHNUMMER)='$1'))"
}

# delivery_trial CASE WHO ENGINE BATCH_TEXT LINES
delivery_trial() {
  local case=$1 who=$2 engine=$3 batch=$4 lines=$5
  local dir="$work/$case-$who" register
  rm -rf "$dir"
  mkdir -p "$dir"
  if [[ $engine == sqlite ]]; then register="$big_sqlite"; else register="$pg_base/bench_big"; fi
  if [[ $who == tool ]]; then
    timed "$results/$case.tool" "$dir/log" "$oplever" --register "$register" --data-dir "$dir" deliver "$batch"
    expect "$case tool: lines" "$(wc -l <"$dir/inn$batch.txt" | tr -d ' ')" "$((lines + 1))"
  elif [[ $engine == sqlite ]]; then
    timed "$results/$case.floor" "$dir/log" sqlite3 -batch -csv "$register" ".once $dir/list.csv" "$(delivery_query "$batch")"
    expect "$case floor: lines" "$(wc -l <"$dir/list.csv" | tr -d ' ')" "$lines"
  else
    timed "$results/$case.floor" "$dir/log" psql "$register" -X -q -c "\\copy ($(delivery_query "$batch")) to '$dir/list.csv' csv"
    expect "$case floor: lines" "$(wc -l <"$dir/list.csv" | tr -d ' ')" "$lines"
  fi
  rm -rf "$dir"
}

# check_trial CASE WHO [--quick]: the dry run over the scans of an intake in
# subfolders against one tiffinfo process given all those files (-D, which
# decodes every strip, unless --quick).
check_trial() {
  local case=$1 who=$2 quick=${3:-}
  local dir="$work/$case-$who"
  rm -rf "$dir"
  mkdir -p "$dir"
  "$make_scans" "$dir/scans" "$small_scans" "$subfolders"
  cp "$empty_sqlite" "$dir/register.sqlite"
  if [[ $who == tool ]]; then
    timed "$results/$case.tool" "$dir/log" "$oplever" --register "$dir/register.sqlite" --data-dir "$work/data" \
      --export-root "$dir/export" ${quick:+--quick} check "$dir/scans"
    expect "$case tool: scans found new" "$(grep -c $'^new\t' "$dir/log")" "$small_scans"
  else
    local files=("$dir"/scans/*/*.TIF)
    local decode=-D
    [[ -n $quick ]] && decode=
    timed "$results/$case.floor" "$dir/log" "$tiffinfo" ${decode:+"$decode"} "${files[@]}"
    expect "$case floor: scans read" "$(grep -c '^TIFF Directory' "$dir/log")" "$small_scans"
  fi
  expect "$case $who: the register unchanged" "$(sqlite_value "$dir/register.sqlite" 'SELECT COUNT(*) FROM TEKENINGANALOOG')" 0
  rm -rf "$dir"
}

# a0_trial CASE WHO KIND: the intake of A0 scans (hard links to one set) with
# their image data decoded, against the grouped floor that decodes them too
# (TIFFReadEncodedStrip) and keeps their fingerprints.
a0_trial() {
  local case=$1 who=$2 kind=$3
  local dir="$work/$case-$who"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -al "$a0_set/$kind" "$dir/scans"
  cp "$empty_sqlite" "$dir/register.sqlite"
  if [[ $who == tool ]]; then
    timed "$results/$case.tool" "$dir/log" "$oplever" --register "$dir/register.sqlite" --data-dir "$work/data" \
      --export-root "$dir/export" intake "$dir/scans"
  else
    timed "$results/$case.floor" "$dir/log" "$floor_sqlite" "$dir/register.sqlite" "$dir/export" "$dir/scans" \
      --grouped --fingerprint --decode
  fi
  expect "$case $who: files in the export folder" "$(count_files "$dir/export")" "$a0_scans"
  rm -rf "$dir"
}

# fingerprint_trial WHO: large scans (hard links to one set, so every run
# reads the same bytes): the tool's intake with checks and fingerprints and
# its verify of the batch, against the grouped floor with the least check
# and one openssl dgst -sha256 process over all the files; and the tool's
# hashing alone (bench_hash_files) against that openssl process.
fingerprint_trial() {
  local who=$1
  local dir="$work/fingerprints-$who"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -al "$large_set" "$dir/scans"
  cp "$empty_sqlite" "$dir/register.sqlite"
  local files=("$large_set"/*/*.TIF)
  if [[ $who == tool ]]; then
    timed "$results/fingerprint-intake.tool" "$dir/log" "$oplever" --register "$dir/register.sqlite" \
      --data-dir "$work/data" --export-root "$dir/export" intake "$dir/scans"
    expect "fingerprints tool: files in the export folder" "$(count_files "$dir/export")" "$fingerprint_scans"
    expect "fingerprints tool: fingerprints" "$(sqlite_value "$dir/register.sqlite" 'SELECT COUNT(*) FROM SCANBESTAND')" "$fingerprint_scans"
    timed "$results/fingerprint-verify.tool" "$dir/verify.log" "$oplever" --register "$dir/register.sqlite" \
      --data-dir "$work/data" verify 00
    expect "fingerprints tool: verified" "$(grep -c $'^ok\t' "$dir/verify.log")" "$fingerprint_scans"
    timed "$results/fingerprint-hash.tool" "$dir/hash.log" "$hash_files" "${files[@]}"
  else
    timed "$results/fingerprint-intake.floor" "$dir/log" "$floor_sqlite" "$dir/register.sqlite" "$dir/export" \
      "$dir/scans" --grouped --check
    expect "fingerprints floor: files in the export folder" "$(count_files "$dir/export")" "$fingerprint_scans"
    timed "$results/fingerprint-openssl.floor" "$dir/openssl.log" openssl dgst -sha256 "${files[@]}"
    expect "fingerprints: openssl's sums" "$(wc -l <"$dir/openssl.log")" "$fingerprint_scans"
  fi
  rm -rf "$dir"
}

# pair CASE RUN FUNCTION ARGS...: run number RUN of tool and floor; odd runs
# start with the tool, even ones with the floor. The intake cases also run the
# per-file floor ("filefloor") between them, and the intake in subfolders on
# SQLite the grouped floor without the scans' check ("bare").
pair() {
  local case=$1 run=$2 fn=$3
  shift 3
  local middle=()
  [[ $fn == intake_trial ]] && middle=(filefloor)
  [[ $case == intake-small-sqlite ]] && middle+=(bare)
  if ((run % 2)); then
    "$fn" "$case" tool "$@"
    for who in "${middle[@]}"; do "$fn" "$case" "$who" "$@"; done
    "$fn" "$case" floor "$@"
  else
    "$fn" "$case" floor "$@"
    for who in "${middle[@]}"; do "$fn" "$case" "$who" "$@"; done
    "$fn" "$case" tool "$@"
  fi
}

# repeat CASE COUNT FUNCTION ARGS...: COUNT runs of tool and floor, alternating order.
repeat() {
  local case=$1 count=$2 fn=$3
  shift 3
  local run
  say "case $case: $count runs"
  for ((run = 1; run <= count; run++)); do
    pair "$case" "$run" "$fn" "$@"
  done
}
start_case() { start_trial "$2"; }
fingerprint_trial_pair() { fingerprint_trial "$2"; }

if ((all)); then
  # The two SQLite intakes take turns, so that the per-file costs compared
  # below come from the same stretch of time on a machine whose load drifts.
  say "cases intake-small-sqlite and intake-large-sqlite: $runs runs each, taking turns"
  for ((run = 1; run <= runs; run++)); do
    pair intake-small-sqlite "$run" intake_trial sqlite "$small_scans" "$subfolders" "$work"
    pair intake-large-sqlite "$run" intake_trial sqlite "$large_scans" 0 "$work"
  done
  repeat intake-small-pg "$runs" intake_trial postgres "$small_scans" "$subfolders" "$work"
  repeat intake-disk-sqlite 3 intake_trial sqlite "$disk_scans" "$subfolders" "$disk_work"
  repeat check-sqlite "$runs" check_trial
  repeat check-quick-sqlite "$runs" check_trial --quick
  # A0 scans, each kind made once and linked into every run's folder.
  say "making $a0_scans A0 scans of each kind"
  a0_set="$work/a0-scans"
  mkdir -p "$a0_set"
  for kind in g4 rgb; do "$a0_scans_bin" "$a0_set/$kind" "$a0_scans" "$kind"; done
  repeat intake-a0-g4 "$runs" a0_trial g4
  repeat intake-a0-rgb "$runs" a0_trial rgb
  rm -rf "$a0_set"
  seed_big_sqlite
  repeat start "$runs" start_case

  say "case window-start: $runs runs"
  for ((run = 1; run <= runs; run++)); do start_trial tool window; done

  repeat delivery-sqlite "$runs" delivery_trial sqlite "$big_batch_text" "$big_batch"
  repeat delivery-empty-sqlite "$runs" delivery_trial sqlite "$empty_batch_text" 0
fi
seed_big_pg
if ((all)); then
  repeat delivery-pg "$runs" delivery_trial postgres "$big_batch_text" "$big_batch"
fi
link_cases

# Durability: the sync calls each program makes per file, counted by strace on
# a small intake (in memory or on disk, the calls are the same).
# The intake in subfolders, the tool against the grouped and the per-file floor.
sync_calls() { # sync_calls WHO
  local dir="$work/syncs-$1" n=$small_scans
  rm -rf "$dir"
  mkdir -p "$dir"
  "$make_scans" "$dir/scans" "$n" "$subfolders"
  cp "$empty_sqlite" "$dir/register.sqlite"
  local command=("$floor_sqlite" "$dir/register.sqlite" "$dir/export" "$dir/scans")
  if [[ $1 == tool ]]; then
    command=("$oplever" --register "$dir/register.sqlite" --data-dir "$work/data" --export-root "$dir/export"
      intake "$dir/scans")
  elif [[ $1 == floor ]]; then
    command+=(--grouped)
  fi
  local filter=()
  strace --seccomp-bpf -f -o /dev/null true 2>/dev/null && filter=(--seccomp-bpf)
  strace "${filter[@]}" -f -qq -e trace=fsync,fdatasync,syncfs,sync,sync_file_range,msync -o "$dir/trace" "${command[@]}" >/dev/null 2>&1 ||
    fail "strace of the $1's intake"
  awk -v n="$n" '/(fsync|fdatasync|syncfs|sync|sync_file_range|msync)\(/ { c++ } END { printf "%.2f", c / n }' "$dir/trace"
  rm -rf "$dir"
}
if ((all)); then
  say "making $fingerprint_scans scans of $((large_scan_bytes / 1024 / 1024)) MB"
  large_set="$work/large-scans"
  "$make_scans" "$large_set" "$fingerprint_scans" "$subfolders" --bytes "$large_scan_bytes"
  repeat fingerprints "$runs" fingerprint_trial_pair
  rm -rf "$large_set"

  if command -v strace >/dev/null; then
    say "counting sync calls"
    syncs_tool=$(sync_calls tool)
    syncs_floor=$(sync_calls floor)
    syncs_filefloor=$(sync_calls filefloor)
  else
    syncs_tool="n/a (strace missing)"
    syncs_floor="n/a"
    syncs_filefloor="n/a"
  fi
fi

# ---------------------------------------------------------------- table
# stats FILE: median wall, median CPU (user + system), largest peak RSS (KiB), runs
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
stats() {
  local wall cpu rss n
  wall=$(awk '{ print $1 }' "$1" | median)
  cpu=$(awk '{ print $2 + $3 }' "$1" | median)
  rss=$(awk '$4 > m { m = $4 } END { print m + 0 }' "$1")
  n=$(wc -l <"$1" | tr -d ' ')
  echo "$wall $cpu $rss $n"
}
field() { awk -v i="$2" '{ print $i }' <<<"$1"; }
seconds() { awk -v s="$1" 'BEGIN { if (s < 10) printf "%.3f s", s; else printf "%.1f s", s }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
within() { awk -v r="$1" -v t="$2" 'BEGIN { exit !(r <= t) }'; }
rate() { awk -v n="$1" -v s="$2" -v u="$3" 'BEGIN { printf "%.0f %s/s", n / s, u }'; }
thousands() { sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta' <<<"$1"; }

table="$work/table.md"
checks="$work/checks.md"
: >"$checks"
{
  echo "| Case | Engine | Runs | Tool (median) | Floor (median) | Ratio | Target | Met | Rate (tool) | CPU tool / floor | CPU ratio | Tool peak memory | Round trips (tool, median) |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
} >"$table"

row() { # row CASE LABEL ENGINE ITEMS UNIT TARGET [FLOOR_FILE]
  local case=$1 label=$2 engine=$3 items=$4 unit=$5 target=$6 floor_file=${7:-$results/$1.floor}
  local t f met trips=-
  t=$(stats "$results/$case.tool")
  f=$(stats "$floor_file")
  local r
  r=$(ratio "$(field "$t" 1)" "$(field "$f" 1)")
  if [[ $target == - ]]; then
    met="(no target)"
  elif within "$r" "$target"; then
    met="yes"
  else
    met="**no**"
  fi
  # Only the runs through the delay proxy have their round trips counted.
  [[ -s "$results/$case.trips" ]] && trips=$(median <"$results/$case.trips")
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$label" "$engine" "$(field "$t" 4)" \
    "$(seconds "$(field "$t" 1)")" "$(seconds "$(field "$f" 1)")" "$r" \
    "$([[ $target == - ]] && echo - || echo "≤ $target")" "$met" "$(rate "$items" "$(field "$t" 1)" "$unit")" \
    "$(seconds "$(field "$t" 2)") / $(seconds "$(field "$f" 2)")" "$(ratio "$(field "$t" 2)" "$(field "$f" 2)")" \
    "$(mib "$(field "$t" 3)")" "$trips" >>"$table"
}

check() { # check TEXT MET
  printf -- '- %s: %s\n' "$1" "$([[ $2 == 1 ]] && echo met || echo '**missed**')" >>"$checks"
}

if ((all)); then
  row intake-small-sqlite "intake, $(thousands "$small_scans") scans in $subfolders subfolders" SQLite "$small_scans" files 1.3
  row intake-small-sqlite "intake, same (per-file floor)" SQLite "$small_scans" files - "$results/intake-small-sqlite.filefloor"
  row intake-small-sqlite "intake, same (floor: grouped, without the scans' check)" SQLite "$small_scans" files - "$results/intake-small-sqlite.bare"
  row intake-small-pg "intake, $(thousands "$small_scans") scans in $subfolders subfolders" "PostgreSQL (loopback)" "$small_scans" files 1.3
  row intake-small-pg "intake, same (per-file floor)" "PostgreSQL (loopback)" "$small_scans" files - "$results/intake-small-pg.filefloor"
  row intake-large-sqlite "intake, $(thousands "$large_scans") scans in one folder" SQLite "$large_scans" files 1.3
  row intake-large-sqlite "intake, same (per-file floor)" SQLite "$large_scans" files - "$results/intake-large-sqlite.filefloor"
  row intake-disk-sqlite "intake, $(thousands "$disk_scans") scans in $subfolders subfolders, on disk" "SQLite (disk)" "$disk_scans" files -
  row intake-disk-sqlite "intake, same on disk (per-file floor)" "SQLite (disk)" "$disk_scans" files - "$results/intake-disk-sqlite.filefloor"
  row start "start, $(thousands "$batch_records") batch records, $(thousands "$drawings") drawings" SQLite 1 starts 2
  row window-start "the window's start, same register (floor: the command-line start)" "SQLite (offscreen)" 1 starts 2 \
    "$results/start.tool"
  row delivery-sqlite "delivery list, $(thousands "$big_batch")-drawing batch of $(thousands "$drawings")" SQLite "$big_batch" lines 1.3
  row delivery-empty-sqlite "delivery list, empty batch (memory baseline)" SQLite 1 lists -
  row delivery-pg "delivery list, $(thousands "$big_batch")-drawing batch of $(thousands "$drawings")" "PostgreSQL (loopback)" "$big_batch" lines 1.3
  row check-sqlite "check (dry run, decoding), $(thousands "$small_scans") scans in $subfolders subfolders (floor: one tiffinfo -D process)" SQLite "$small_scans" files 1.2
  row check-quick-sqlite "check --quick, same (floor: one tiffinfo process)" SQLite "$small_scans" files 1
  row intake-a0-g4 "intake with decoding, $a0_scans A0 scans, 1-bit G4 13,000 x 18,000 in one strip" SQLite "$a0_scans" files 1.3
  row intake-a0-rgb "intake with decoding, $a0_scans A0 scans, 24-bit LZW 6,600 x 9,400 in strips of 64 rows" SQLite "$a0_scans" files 1.3
fi
link_rows

if ((all)); then
  small=$(stats "$results/intake-small-sqlite.tool")
  large=$(stats "$results/intake-large-sqlite.tool")
  per_small=$(awk -v s="$(field "$small" 1)" -v n="$small_scans" 'BEGIN { printf "%.1f", s / n * 1e6 }')
  per_large=$(awk -v s="$(field "$large" 1)" -v n="$large_scans" 'BEGIN { printf "%.1f", s / n * 1e6 }')
  scale=$(ratio "$per_large" "$per_small")
  # The floor's own figure shows how much of it the machine accounts for.
  floor_scale=$(awk -v l="$(field "$(stats "$results/intake-large-sqlite.floor")" 1)" -v b="$large_scans" \
    -v s="$(field "$(stats "$results/intake-small-sqlite.floor")" 1)" -v a="$small_scans" \
    'BEGIN { printf "%.2f", (l / b) / (s / a) }')
  check "intake in one folder, per-file cost $per_large µs against $per_small µs with $subfolders subfolders: $scale × (target ≤ 1.2 ×; the floor's: $floor_scale ×)" \
    "$(within "$scale" 1.2 && echo 1 || echo 0)"
  # What checking every scan adds to the intake: the grouped floor with the
  # least check (libtiff reading each scan's directories) against the same
  # floor without it, and the tool against that floor without it.
  floor_checked=$(field "$(stats "$results/intake-small-sqlite.floor")" 1)
  floor_bare=$(field "$(stats "$results/intake-small-sqlite.bare")" 1)
  share() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.0f %%", (a / b - 1) * 100 }'; }
  check "the scans' check, intake of $(thousands "$small_scans") scans in $subfolders subfolders (SQLite): the grouped floor takes $(seconds "$floor_checked") with the least check and fingerprints against $(seconds "$floor_bare") without ($(share "$floor_checked" "$floor_bare")); the tool, checking, $(seconds "$(field "$small" 1)") against that floor without ($(share "$(field "$small" 1)" "$floor_bare")) (target: the check adds ≤ 10 %)" \
    "$(awk -v a="$(field "$small" 1)" -v b="$floor_bare" 'BEGIN { exit !(a <= 1.1 * b) }' && echo 1 || echo 0)"
  # Fingerprints of large scans: throughput and the intake's and verify's cost.
  openssl_wall=$(field "$(stats "$results/fingerprint-openssl.floor")" 1)
  hash_wall=$(field "$(stats "$results/fingerprint-hash.tool")" 1)
  large_mib=$((fingerprint_scans * large_scan_bytes / 1024 / 1024))
  throughput() { awk -v m="$1" -v s="$2" 'BEGIN { printf "%.0f MiB/s", m / s }'; }
  hash_ratio=$(ratio "$openssl_wall" "$hash_wall")
  check "fingerprints, $(thousands "$fingerprint_scans") scans of $((large_scan_bytes / 1024 / 1024)) MB in memory: the tool's SHA-256 of the files one after another $(throughput "$large_mib" "$hash_wall") against openssl dgst -sha256 $(throughput "$large_mib" "$openssl_wall"): $hash_ratio × (target ≥ 0.8 ×)" \
    "$(awk -v r="$hash_ratio" 'BEGIN { exit !(r >= 0.8) }' && echo 1 || echo 0)"
  fp_tool=$(field "$(stats "$results/fingerprint-intake.tool")" 1)
  fp_floor=$(field "$(stats "$results/fingerprint-intake.floor")" 1)
  fp_ratio=$(awk -v t="$fp_tool" -v f="$fp_floor" -v o="$openssl_wall" 'BEGIN { printf "%.2f", t / (f + o) }')
  check "intake with checks and fingerprints of the same scans: $(seconds "$fp_tool") against the grouped floor with the least check $(seconds "$fp_floor") + openssl dgst $(seconds "$openssl_wall"): $fp_ratio × (target ≤ 1.3 ×)" \
    "$(within "$fp_ratio" 1.3 && echo 1 || echo 0)"
  verify_wall=$(field "$(stats "$results/fingerprint-verify.tool")" 1)
  verify_ratio=$(ratio "$verify_wall" "$openssl_wall")
  check "verify of the same batch: $(seconds "$verify_wall") against openssl dgst $(seconds "$openssl_wall"): $verify_ratio × (target ≤ 1.2 ×)" \
    "$(within "$verify_ratio" 1.2 && echo 1 || echo 0)"
  large_rss=$(field "$large" 3)
  check "intake of $(thousands "$large_scans") scans, peak memory $(mib "$large_rss") (target under 150 MiB)" \
    "$( ((large_rss < 150 * 1024)) && echo 1 || echo 0)"
  full_rss=$(field "$(stats "$results/delivery-sqlite.tool")" 3)
  empty_rss=$(field "$(stats "$results/delivery-empty-sqlite.tool")" 3)
  grow=$((full_rss - empty_rss))
  check "delivery peak memory $(mib "$full_rss") against $(mib "$empty_rss") for an empty batch: $(mib "$grow") more (target within 20 MiB)" \
    "$( ((grow <= 20 * 1024)) && echo 1 || echo 0)"
  if [[ $syncs_tool == n/a* ]]; then
    printf -- '- durability: sync calls per file taken in (SQLite): %s\n' "$syncs_tool" >>"$checks"
  else
    check "durability: sync calls (fsync and fdatasync) per file taken in, $(thousands "$small_scans") scans in $subfolders subfolders (SQLite): tool $syncs_tool, grouped floor $syncs_floor, per-file floor $syncs_filefloor (target for the tool ≤ 0.05)" \
      "$(within "$syncs_tool" 0.05 && echo 1 || echo 0)"
  fi
fi
link_checks

# ---------------------------------------------------------------- preview
# A large scan (1-bit G4 and 24-bit LZW, made once in $TMPDIR) read and shown
# in the preview, offscreen, against the window alone: its table goes to the
# log, one line per kind to the targets below.
if ((all)); then
  say "case preview: large scans in the preview, $runs runs each"
  "$build/bench/bench_preview" --runs "$runs" --checks "$checks" >"$work/logs/preview.md" \
    2>"$work/logs/preview.log" || { cat "$work/logs/preview.log" >&2; fail "bench_preview"; }
  cat "$work/logs/preview.md" >&2
fi

# ---------------------------------------------------------------- report
elapsed=$(($(date +%s) - began))
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [[ -n "$(git -C "$root" status --porcelain -- src 2>/dev/null)" ]]; then commit="$commit with uncommitted changes in src/"; fi
cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
report="$work/RESULTS.md"
{
  echo "# Benchmark results"
  echo
  echo "Written by \`$( ((all)) || echo "BENCH_ONLY=$only ")bash bench/run.sh$( ((quick)) && echo ' --quick')$( ((on_disk)) && echo ' --disk')\` on $(date '+%Y-%m-%d %H:%M %Z')."
  echo
  echo "- Machine: $(nproc) CPUs${cpu_model:+ ($cpu_model)}, $(awk '/^MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo) memory"
  echo "- Build: Release, commit $commit"
  echo "- Engines: SQLite $(sqlite3 --version | awk '{ print $1 }'), PostgreSQL $(pg_sql 'SHOW server_version' | awk '{ print $1 }') (throwaway servers on loopback, fsync off)"
  echo "- Registers and scans in $medium; runs per case: $runs$( ((all)) && echo " (the disk sample: 3)"); whole benchmark: $((elapsed / 60)) min $((elapsed % 60)) s"
  echo "- Load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine stretches wall times most, CPU times less)"
  echo
  cat "$table"
  echo
  echo "Further targets:"
  echo
  cat "$checks"
  echo
  echo "How to read it: times are medians of wall-clock time; the ratio is tool over floor. CPU is user plus"
  echo "system time of the program itself (the PostgreSQL server's share is not in it); peak memory is the"
  echo "largest resident size over the runs. Tool and floor take turns, each on fresh copies of its input."
  echo
  if ((all)); then
    echo "The floors: bench/floor_intake_sqlite and bench/floor_intake_pg do the same start (count the drawings,"
    echo "read every batch number, store one batch record, create the export folder). The intake's floor is"
    echo "grouped, as the tool works: per group of up to 256 files of a folder one lookup of all its names, one"
    echo "insert of the new ones in autocommit (WAL, synchronous FULL on SQLite; prepared statements through"
    echo "libpq), then one no-replace rename per file. The per-file floor, in the row below each, does one index"
    echo "lookup, one insert in autocommit and one rename per file, as the tool did before it worked in groups."
    echo "Both check each scan first with the least a check needs: open, status, read, every directory"
    echo "read by libtiff from the bytes and every strip or tile decoded with TIFFReadEncodedStrip or"
    echo "TIFFReadEncodedTile, as the tool decodes by default; the row \"without the scans' check\" is the"
    echo "grouped floor without it. The A0 cases take in scans of A0 drawings (1-bit G4 at 400 dpi in one"
    echo "strip, 24-bit LZW at 200 dpi in strips of 64 rows) against the grouped floor that decodes them."
    echo "The grouped SQLite floor also keeps fingerprints as the tool does: the SHA-256 of the same read, one"
    echo "lookup of the group's fingerprints, and the records and their SCANBESTAND rows in one transaction"
    echo "(the PostgreSQL floor checks but keeps no fingerprints). The fingerprint cases run the tool on 5 MB"
    echo "scans against the grouped floor with the least check plus one \`openssl dgst -sha256\` process."
    echo "The check cases run \`oplever check\` on an empty register against one \`tiffinfo -D\` process given"
    echo "all the files (it decodes every strip, as the check does by default; plain \`tiffinfo\` for \`--quick\`)."
    echo "The start case runs the SQLite floor on an empty folder. The delivery floors"
    echo "are the \`sqlite3\` shell writing the list's query as CSV (\`.once\`) and \`psql\` with \`\\copy (query) to"
    echo "file csv\`, for the ten-field query without ordering."
    echo
    echo "In memory every sync call returns at once, so the ratios show the work each program does; the sync"
    echo "calls are counted above (the same number per file) and the disk sample shows what they cost there."
    echo "The window's start is timed from \`oplever\` without a command up to the window's first frame: the"
    echo "window program beside it is bench/window_start, the same start, which ends once the window is painted."
    echo
  fi
  link_explained
} >"$report"
# A run of some cases keeps the full run's figures in bench/RESULTS.md.
written="$root/bench/RESULTS.md"
((all)) || written="$build/RESULTS-$only.md"
cp "$report" "$written"
echo
cat "$table"
echo
cat "$checks"
echo
say "done in $((elapsed / 60)) min $((elapsed % 60)) s; written to ${written#"$root/"}"
