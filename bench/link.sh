# The link cases of bench/run.sh; sourced by it, not run. The tool reaches the
# server through bench/delay_proxy.py, which holds every chunk $link_delay_ms ms
# each way, and is compared with the same tool on loopback. Besides the bench's
# own server there is a copy of it that speaks TLS only, for the start and the
# delivery list with sslmode=verify-full.
# shellcheck shell=bash disable=SC2154 # run.sh sets the rest

# The intakes through the link with targets of their own: scans (in
# $subfolders subfolders), most round trips, most time against loopback.
link_intake_sizes=(2000 200)
declare -A link_intake_trips=([2000]=30 [200]=20)
declare -A link_intake_ratio=([2000]=1.5 [200]=2)
link_start_trips=8
link_delivery_trips=6
link_tls_extra_trips=2

tls_cluster=""
tls_port=""
tls_ca=""

# ---------------------------------------------------------------- the servers
# server_port SERVER: the port of the plain server or of the TLS one.
server_port() { if [[ $1 == tls ]]; then echo "$tls_port"; else echo "$pg_port"; fi; }

# server_url SERVER PORT DB: the register URL of DB on SERVER, reached at PORT.
# The TLS URL names the server "localhost", as its certificate does, and
# checks that certificate against the run's own authority.
server_url() {
  if [[ $1 == tls ]]; then
    echo "postgresql://oplever@localhost:$2/$3?sslmode=verify-full&sslrootcert=$tls_ca&hostaddr=127.0.0.1"
  else
    echo "postgresql://oplever@127.0.0.1:$2/$3"
  fi
}

server_sql() { # server_sql SERVER SQL DB
  psql "$(server_url "$1" "$(server_port "$1")" "$3")" -X -q -v ON_ERROR_STOP=1 -tA -c "$2"
}

# tls_certificates DIR: an authority (ca.crt) made for this run and a server
# certificate for localhost and 127.0.0.1 signed by it (server.crt, server.key).
tls_certificates() {
  (
    cd "$1" || exit 1
    openssl req -x509 -new -noenc -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 \
      -keyout ca.key -out ca.crt -days 2 -subj "/CN=Oplever bench authority" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
    openssl req -new -noenc -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 \
      -keyout server.key -out server.csr -subj "/CN=localhost"
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >server.ext
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -set_serial "0x$(openssl rand -hex 8)" \
      -days 2 -extfile server.ext -out server.crt
    chmod 600 server.key
  )
}

# tls_server_start: a copy of the bench's server (pg_basebackup, so it holds
# the same registers) started with ssl on and logins over TLS only, so that a
# run that does not speak TLS fails; sets tls_port and tls_ca.
tls_server_start() {
  source "$root/tests/pg/pg-lib.sh" bench # bindir, as_owner
  tls_cluster=$(mktemp -d /tmp/oplever-bench-tls.XXXXXX)
  mkdir "$tls_cluster/certs"
  tls_certificates "$tls_cluster/certs" >"$tls_cluster/openssl.log" 2>&1 || {
    cat "$tls_cluster/openssl.log" >&2
    fail "the TLS server's certificates"
  }
  tls_ca="$work/tls-ca.crt"
  cp "$tls_cluster/certs/ca.crt" "$tls_ca"
  if [[ $(id -u) -eq 0 ]]; then chown -R postgres:postgres "$tls_cluster"; fi
  chmod 700 "$tls_cluster"
  as_owner "$bindir/pg_basebackup" -d "$pg_base/postgres" -D "$tls_cluster/data" --checkpoint=fast \
    >"$work/logs/tls-copy.log" 2>&1 || {
    cat "$work/logs/tls-copy.log" >&2
    fail "the copy of the server for TLS"
  }
  printf '%s\n' 'local all all scram-sha-256' 'hostssl all all 127.0.0.1/32 scram-sha-256' |
    as_owner tee "$tls_cluster/data/pg_hba.conf" >/dev/null
  local tries port
  for ((tries = 0; tries < 5; tries++)); do
    port=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
    if as_owner "$bindir/pg_ctl" -D "$tls_cluster/data" -l "$tls_cluster/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$tls_cluster -c fsync=off -c ssl=on -c ssl_cert_file=$tls_cluster/certs/server.crt -c ssl_key_file=$tls_cluster/certs/server.key" \
      start >/dev/null; then
      tls_port=$port
      break
    fi
  done
  [[ -n $tls_port ]] || {
    cat "$tls_cluster/server.log" >&2 || true
    fail "the server with TLS did not start"
  }
  expect "the TLS server's drawings" "$(server_sql tls 'SELECT COUNT(*) FROM TEKENINGANALOOG' bench_big)" "$drawings"
  expect "the TLS server's connection" "$(server_sql tls 'SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()' bench_big)" t
}

tls_server_stop() {
  [[ -n $tls_cluster ]] || return 0
  if [[ -f "$tls_cluster/data/postmaster.pid" ]]; then
    as_owner "$bindir/pg_ctl" -D "$tls_cluster/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$tls_cluster"
  tls_cluster=""
}

# ---------------------------------------------------------------- the delayed link
# proxy_start DIR PORT: a fresh proxy to the server at PORT for one run, so
# that its counts are that run's alone; sets proxy_port.
proxy_start() {
  local dir=$1 target=$2
  rm -f "$dir/proxy.port" "$dir/proxy.stats"
  "$python" "$root/bench/delay_proxy.py" --target "127.0.0.1:$target" --delay-ms "$link_delay_ms" \
    --port-file "$dir/proxy.port" --stats "$dir/proxy.stats" 2>"$dir/proxy.log" &
  proxy_pid=$!
  local tries
  for ((tries = 0; tries < 500; tries++)); do
    [[ -s "$dir/proxy.port" ]] && break
    kill -0 "$proxy_pid" 2>/dev/null || { cat "$dir/proxy.log" >&2; fail "the delay proxy did not start"; }
    sleep 0.01
  done
  [[ -s "$dir/proxy.port" ]] || fail "the delay proxy did not start"
  proxy_port=$(cat "$dir/proxy.port")
}
# proxy_stop DIR: ends the proxy, which then writes its counts to DIR/proxy.stats.
proxy_stop() {
  kill "$proxy_pid"
  wait "$proxy_pid" || true
  proxy_pid=""
  [[ -s "$1/proxy.stats" ]] || fail "the delay proxy wrote no counts"
}

# link_open WHO DIR SERVER DB: the register URL for one run of a link case,
# through a fresh proxy for the tool's run, straight to the server for its
# floor; sets register.
link_open() {
  local who=$1 dir=$2 server=$3 db=$4 port
  port=$(server_port "$server")
  if [[ $who == tool ]]; then
    proxy_start "$dir" "$port"
    port=$proxy_port
  fi
  register=$(server_url "$server" "$port" "$db")
}
# link_close WHO DIR CASE: after the tool's run, its round trips to the server
# (CASE.trips) and chunks to it (CASE.chunks) for the table.
link_close() {
  local who=$1 dir=$2 case=$3
  if [[ $who == tool ]]; then
    proxy_stop "$dir"
    awk '{ print $2 }' "$dir/proxy.stats" >>"$results/$case.chunks"
    awk '{ print $6 }' "$dir/proxy.stats" >>"$results/$case.trips"
  fi
}

# ---------------------------------------------------------------- cases
# The link cases compare the tool through the delayed link ("tool") with the
# tool itself on loopback ("floor"), on the same input.
# link_intake_trial CASE WHO SCANS: the intake in $subfolders subfolders.
link_intake_trial() {
  local case=$1 who=$2 scans=$3
  local dir="$work/$case-$who" db="trial_link_$who" register
  rm -rf "$dir"
  mkdir -p "$dir"
  "$make_scans" "$dir/scans" "$scans" "$subfolders"
  pg_sql "DROP DATABASE IF EXISTS $db" >/dev/null
  pg_sql "CREATE DATABASE $db TEMPLATE bench_empty" >/dev/null
  pg_sql "CHECKPOINT" >/dev/null
  link_open "$who" "$dir" plain "$db"
  timed "$results/$case.$who" "$dir/log" "$oplever" --register "$register" --data-dir "$work/data" \
    --export-root "$dir/export" intake "$dir/scans"
  link_close "$who" "$dir" "$case"
  expect "$case $who: files in the export folder" "$(count_files "$dir/export")" "$scans"
  expect "$case $who: files left behind" "$(count_files "$dir/scans")" 0
  expect "$case $who: drawings" "$(pg_sql 'SELECT COUNT(*) FROM TEKENINGANALOOG' "$db")" "$scans"
  pg_sql "DROP DATABASE $db" >/dev/null
  rm -rf "$dir"
}

# link_start_trial CASE WHO SERVER: a start on the big register; the batch
# record it stores is taken out again, so every run finds the same register.
link_start_trial() {
  local case=$1 who=$2 server=$3
  local dir="$work/$case-$who" register
  rm -rf "$dir"
  mkdir -p "$dir/empty"
  link_open "$who" "$dir" "$server" bench_big
  timed "$results/$case.$who" "$dir/log" "$oplever" --register "$register" --data-dir "$work/data" \
    --export-root "$dir/export" intake "$dir/empty"
  link_close "$who" "$dir" "$case"
  expect "$case $who: batch records" "$(server_sql "$server" 'SELECT COUNT(*) FROM batch' bench_big)" \
    "$((batch_records + 1))"
  [[ -d "$dir/export/$batch_records" ]] || fail "$case $who: no export folder $batch_records"
  server_sql "$server" "DELETE FROM batch WHERE batchnummer = '$(batch_text "$batch_records")'" bench_big >/dev/null
  server_sql "$server" "VACUUM ANALYZE batch" bench_big
  rm -rf "$dir"
}

# link_delivery_trial CASE WHO SERVER BATCH_TEXT LINES
link_delivery_trial() {
  local case=$1 who=$2 server=$3 batch=$4 lines=$5
  local dir="$work/$case-$who" register
  rm -rf "$dir"
  mkdir -p "$dir"
  link_open "$who" "$dir" "$server" bench_big
  timed "$results/$case.$who" "$dir/log" "$oplever" --register "$register" --data-dir "$dir" deliver "$batch"
  link_close "$who" "$dir" "$case"
  expect "$case $who: lines" "$(wc -l <"$dir/inn$batch.txt" | tr -d ' ')" "$((lines + 1))"
  rm -rf "$dir"
}

# link_cases: every link case, on the big PostgreSQL register seeded already.
link_cases() {
  repeat start-link-pg "$runs" link_start_trial plain
  repeat delivery-link-pg "$runs" link_delivery_trial plain "$big_batch_text" "$big_batch"
  repeat intake-link-pg "$runs" link_intake_trial "$link_scans"
  local scans
  for scans in "${link_intake_sizes[@]}"; do
    repeat "intake-link-$scans-pg" "$runs" link_intake_trial "$scans"
  done
  say "starting a copy of the server with TLS"
  tls_server_start
  repeat start-link-tls "$runs" link_start_trial tls
  repeat delivery-link-tls "$runs" link_delivery_trial tls "$big_batch_text" "$big_batch"
}

# ---------------------------------------------------------------- table
# link_rows: the link cases' rows of the table.
link_rows() {
  local link="PostgreSQL ($link_delay_ms ms each way)"
  local tls="PostgreSQL, TLS verify-full ($link_delay_ms ms each way)"
  local loopback="(floor: the same on loopback)" scans
  row intake-link-pg "intake, $(thousands "$link_scans") scans in $subfolders subfolders $loopback" "$link" \
    "$link_scans" files 3
  for scans in "${link_intake_sizes[@]}"; do
    row "intake-link-$scans-pg" "intake, $(thousands "$scans") scans in $subfolders subfolders $loopback" "$link" \
      "$scans" files "${link_intake_ratio[$scans]}"
  done
  row start-link-pg "start, $(thousands "$batch_records") batch records, $(thousands "$drawings") drawings $loopback" \
    "$link" 1 starts 2
  row delivery-link-pg "delivery list, $(thousands "$big_batch")-drawing batch of $(thousands "$drawings") $loopback" \
    "$link" "$big_batch" lines 2
  row start-link-tls "start with TLS, $(thousands "$batch_records") batch records, $(thousands "$drawings") drawings $loopback" \
    "$tls" 1 starts -
  row delivery-link-tls "delivery list with TLS, $(thousands "$big_batch")-drawing batch of $(thousands "$drawings") $loopback" \
    "$tls" "$big_batch" lines -
}

# trips_check WHAT CASE TARGET: the median round trips of CASE against TARGET.
trips_check() {
  local trips chunks
  trips=$(median <"$results/$2.trips")
  chunks=$(median <"$results/$2.chunks")
  check "$1 through the $link_delay_ms ms link: $trips round trips to the server (median; $chunks chunks from the tool to the server; target ≤ $3)" \
    "$(within "$trips" "$3" && echo 1 || echo 0)"
}

# tls_trips_check WHAT CASE PLAIN_CASE: the round trips TLS adds to PLAIN_CASE's.
tls_trips_check() {
  local trips plain more
  trips=$(median <"$results/$2.trips")
  plain=$(median <"$results/$3.trips")
  more=$(awk -v a="$trips" -v b="$plain" 'BEGIN { printf "%+g", a - b }')
  check "$1 through the same link with TLS (sslmode=verify-full): $trips round trips against $plain without TLS, $more (medians; target ≤ +$link_tls_extra_trips)" \
    "$(awk -v a="$trips" -v b="$plain" -v t="$link_tls_extra_trips" 'BEGIN { exit !(a - b <= t) }' && echo 1 || echo 0)"
}

# link_checks: the link cases' lines under "Further targets".
link_checks() {
  local chunks round_trips per_scan scans
  chunks=$(median <"$results/intake-link-pg.chunks")
  round_trips=$(median <"$results/intake-link-pg.trips")
  per_scan=$(awk -v c="$round_trips" -v n="$link_scans" 'BEGIN { printf "%.2f", c / n }')
  check "intake through the $link_delay_ms ms link: $per_scan round trips to the server per scan (median $round_trips round trips, $chunks chunks from the tool to the server, counted by the proxy, for $(thousands "$link_scans") scans; target ≤ 0.05)" \
    "$(within "$per_scan" 0.05 && echo 1 || echo 0)"
  for scans in "${link_intake_sizes[@]}"; do
    trips_check "intake of $(thousands "$scans") scans in $subfolders subfolders" "intake-link-$scans-pg" \
      "${link_intake_trips[$scans]}"
  done
  trips_check "start ($(thousands "$batch_records") batch records)" start-link-pg "$link_start_trips"
  trips_check "delivery list ($(thousands "$big_batch") drawings)" delivery-link-pg "$link_delivery_trips"
  tls_trips_check start start-link-tls start-link-pg
  tls_trips_check "delivery list" delivery-link-tls delivery-link-pg
}

# link_explained: how the link cases are measured, for the report.
link_explained() {
  echo "The link cases put bench/delay_proxy.py between the tool and the server: it holds every chunk $link_delay_ms ms"
  echo "in each direction (one round trip: $((2 * link_delay_ms)) ms), and their floor is the same tool run on loopback,"
  echo "taking turns with it. A round trip is counted by the proxy as a request from the tool that the"
  echo "server answers: a request that libpq writes in two pieces (it sends 8 KiB at a time) counts once,"
  echo "as it costs one wait on the link, and libpq's farewell as it closes, which nobody answers, is not"
  echo "counted (until 2026-12-14 it was: one more per run than the figures here). The chunks the proxy"
  echo "read are given beside it. Connecting to the proxy itself costs no wait, so the TCP handshake a real link"
  echo "adds is in neither figure. The TLS cases go through the same proxy to a copy of the server"
  echo "(pg_basebackup) that has ssl on and takes logins over TLS only, with a certificate for localhost signed"
  echo "by an authority made for the run; the tool's URL gives \`sslmode=verify-full\`, that authority as"
  echo "\`sslrootcert\` and the host name localhost (\`hostaddr=127.0.0.1\`). Their floor is the same TLS run"
  echo "on loopback, and their target is in round trips only: at most $link_tls_extra_trips more than the same case without TLS."
}
