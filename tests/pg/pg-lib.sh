# What the test scripts that run PostgreSQL servers share; sourced, not run.
# Sets bindir (the newest server programs installed); `as_owner` runs a
# command as the postgres user when root, since initdb and the server refuse root.
# Usage: source pg-lib.sh NAME   (NAME prefixes the messages)

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [[ -z "$bindir" || ! -x "$bindir/initdb" ]]; then
  echo "${1:-pg}: PostgreSQL server programs not found; run scripts/install-deps.sh" >&2
  exit 1
fi

as_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}
