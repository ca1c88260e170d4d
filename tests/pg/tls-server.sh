#!/usr/bin/env bash
# Starts or stops throwaway PostgreSQL servers with ssl = on, for the TLS tests.
#   tls-server.sh start STATE_DIR  make two certificate authorities and three server
#                                  certificates with openssl, start one server per
#                                  certificate on loopback, and write
#                                    STATE_DIR/ca.crt         the office's authority
#                                    STATE_DIR/NAME.url       the server's URL (with its password)
#                                    STATE_DIR/NAME.socket    its Unix socket folder
#                                  for NAME in
#                                    good       localhost and 127.0.0.1, by the office's authority
#                                    otherhost  regserver.example, by the office's authority
#                                    rogue      localhost and 127.0.0.1, by another authority
#   tls-server.sh stop STATE_DIR   stop the servers and remove their clusters
# The superuser "oplever" logs in with a password (scram-sha-256) over TLS only
# (hostssl), or over the Unix socket.
set -euo pipefail

action=${1:?start or stop}
state=${2:?state folder}
mkdir -p "$state"
state=$(cd "$state" && pwd)
names=(good otherhost rogue)

source "$(dirname "${BASH_SOURCE[0]}")/pg-lib.sh" tls-server
if ! command -v openssl >/dev/null; then
  echo "tls-server: openssl not found; run scripts/install-deps.sh" >&2
  exit 1
fi

stop() {
  if [[ -f "$state/cluster" ]]; then
    local cluster name
    cluster=$(cat "$state/cluster")
    for name in "${names[@]}"; do
      if [[ -f "$cluster/$name/data/postmaster.pid" ]]; then
        as_owner "$bindir/pg_ctl" -D "$cluster/$name/data" -m immediate -w stop >/dev/null 2>&1 || true
      fi
      rm -f "$state/$name.url" "$state/$name.socket"
    done
    rm -rf "$cluster"
    rm -f "$state/cluster" "$state/ca.crt"
  fi
}

free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# authority NAME SUBJECT: a self-signed authority NAME.crt / NAME.key.
authority() {
  openssl req -x509 -new -noenc -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 \
    -keyout "$1.key" -out "$1.crt" -days 7 -subj "/CN=$2" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
}

# server_certificate NAME AUTHORITY HOST SUBJECT_ALT_NAMES: NAME.crt / NAME.key signed by AUTHORITY.
server_certificate() {
  openssl req -new -noenc -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 \
    -keyout "$1.key" -out "$1.csr" -subj "/CN=$3"
  printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$4" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.crt" -CAkey "$2.key" -set_serial "0x$(openssl rand -hex 8)" \
    -days 7 -extfile "$1.ext" -out "$1.crt"
  chmod 600 "$1.key"
}

case "$action" in
start)
  stop
  # A start that fails half-way leaves no server behind.
  trap '[[ $? -eq 0 ]] || stop' EXIT
  cluster=$(mktemp -d /tmp/oplever-tls.XXXXXX)
  echo "$cluster" >"$state/cluster"
  certs="$cluster/certs"
  mkdir "$certs"
  (
    cd "$certs"
    authority ca "Oplever test authority"
    authority other-ca "Another authority"
    server_certificate good ca localhost "DNS:localhost,IP:127.0.0.1"
    server_certificate otherhost ca regserver.example "DNS:regserver.example"
    server_certificate rogue other-ca localhost "DNS:localhost,IP:127.0.0.1"
  ) >"$cluster/openssl.log" 2>&1 || {
    cat "$cluster/openssl.log" >&2
    exit 1
  }
  password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
  printf '%s\n' "$password" >"$cluster/pwfile"
  if [[ $(id -u) -eq 0 ]]; then chown -R postgres:postgres "$cluster"; fi
  chmod 700 "$cluster"
  as_owner "$bindir/initdb" -D "$cluster/template" -U oplever --pwfile="$cluster/pwfile" \
    --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$cluster/initdb.log" 2>&1 || {
    cat "$cluster/initdb.log" >&2
    exit 1
  }
  rm -f "$cluster/pwfile"
  # TLS or nothing over the network; the socket stays for the socket-folder form of the URL.
  printf '%s\n' 'local all all scram-sha-256' \
    'hostssl all all 127.0.0.1/32 scram-sha-256' \
    'hostssl all all ::1/128 scram-sha-256' | as_owner tee "$cluster/template/pg_hba.conf" >/dev/null
  umask 077
  for name in "${names[@]}"; do
    as_owner mkdir "$cluster/$name"
    as_owner cp -a "$cluster/template" "$cluster/$name/data"
    started=0
    for _ in 1 2 3 4 5; do
      port=$(free_port)
      if as_owner "$bindir/pg_ctl" -D "$cluster/$name/data" -l "$cluster/$name/server.log" -w -t 30 \
        -o "-c listen_addresses=localhost -p $port -c unix_socket_directories=$cluster/$name -c fsync=off -c ssl=on -c ssl_cert_file=$certs/$name.crt -c ssl_key_file=$certs/$name.key" \
        start >/dev/null; then
        started=1
        break
      fi
    done
    if [[ $started -ne 1 ]]; then
      cat "$cluster/$name/server.log" >&2 || true
      exit 1
    fi
    echo "postgresql://oplever:${password}@localhost:${port}/postgres" >"$state/$name.url"
    echo "$cluster/$name" >"$state/$name.socket"
  done
  cp "$certs/ca.crt" "$state/ca.crt"
  chmod 644 "$state/ca.crt"
  echo "tls-server: PostgreSQL with TLS running for ${names[*]}"
  ;;
stop)
  stop
  echo "tls-server: stopped"
  ;;
*)
  echo "usage: tls-server.sh start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
