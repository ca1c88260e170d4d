#!/usr/bin/env bash
# Stops or starts again a server made by tests/pg/pg-server.sh, keeping its
# cluster, port and password: a register server that goes away mid-run and
# comes back.
#   pg-control.sh stop STATE_DIR    immediate stop (as a crash or a pulled cable)
#   pg-control.sh start STATE_DIR   start again on the same port
set -euo pipefail

action=${1:?stop or start}
state=${2:?state folder}
cluster=$(cat "$state/cluster")
port=$(cat "$state/port")
source "$(dirname "${BASH_SOURCE[0]}")/../pg/pg-lib.sh" pg-control

case "$action" in
stop)
  as_owner "$bindir/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null
  ;;
start)
  as_owner "$bindir/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 30 \
    -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$cluster -c fsync=off -c max_connections=200" \
    start >/dev/null
  ;;
*)
  echo "usage: pg-control.sh stop|start STATE_DIR" >&2
  exit 2
  ;;
esac
