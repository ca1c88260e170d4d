#!/usr/bin/env bash
# Starts or stops a throwaway PostgreSQL cluster for the tests.
#   pg-server.sh start STATE_DIR   initdb in a temporary folder, start on loopback,
#                                  write the server's URL (with its password) to STATE_DIR/url
#   pg-server.sh stop STATE_DIR    stop the server and remove the cluster
# The superuser "oplever" logs in with a password (scram-sha-256), never trust.
set -euo pipefail

action=${1:?start or stop}
state=${2:?state folder}
mkdir -p "$state"
state=$(cd "$state" && pwd)

source "$(dirname "${BASH_SOURCE[0]}")/pg-lib.sh" pg-server

stop() {
  if [[ -f "$state/cluster" ]]; then
    local cluster
    cluster=$(cat "$state/cluster")
    if [[ -d "$cluster/data" ]]; then
      as_owner "$bindir/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$cluster"
    rm -f "$state/cluster" "$state/url" "$state/port"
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

case "$action" in
start)
  stop
  cluster=$(mktemp -d /tmp/oplever-pg.XXXXXX)
  echo "$cluster" >"$state/cluster"
  password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
  printf '%s\n' "$password" >"$cluster/pwfile"
  if [[ $(id -u) -eq 0 ]]; then chown -R postgres:postgres "$cluster"; fi
  chmod 700 "$cluster"
  as_owner "$bindir/initdb" -D "$cluster/data" -U oplever --pwfile="$cluster/pwfile" \
    --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$cluster/initdb.log" 2>&1 || {
    cat "$cluster/initdb.log" >&2
    exit 1
  }
  rm -f "$cluster/pwfile"
  started=0
  for _ in 1 2 3 4 5; do
    port=$(free_port)
    if as_owner "$bindir/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 30 \
      -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$cluster -c fsync=off -c max_connections=200" \
      start >/dev/null; then
      started=1
      break
    fi
  done
  if [[ $started -ne 1 ]]; then
    cat "$cluster/server.log" >&2 || true
    exit 1
  fi
  umask 077
  echo "$port" >"$state/port"
  echo "postgresql://oplever:${password}@127.0.0.1:${port}/postgres" >"$state/url"
  echo "pg-server: PostgreSQL running on 127.0.0.1:$port"
  ;;
stop)
  stop
  echo "pg-server: stopped"
  ;;
*)
  echo "usage: pg-server.sh start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
