#!/usr/bin/env bash
# Installs, builds, makes an empty register where there is none, and starts Oplever.
# Settings come from the environment (OPLEVER_DATA_DIR, OPLEVER_REGISTER,
# OPLEVER_EXPORT_ROOT) or from options passed through: scripts/start.sh --export-root /srv/oplever
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
oplever="$root/build/src/oplever"

if [[ -z "${OPLEVER_REGISTER:-}" && " $* " != *" --register"* ]]; then
  data_dir=${OPLEVER_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/oplever}
  # Only the default data folder under the home folder is made here: a data
  # folder set by the office lies on a share, which must be mounted, not made.
  if [[ -z "${OPLEVER_DATA_DIR:-}" && " $* " != *" --data-dir"* && ! -d "$data_dir" ]]; then
    echo "Making the data folder $data_dir (the default, in your home folder)."
    mkdir -p "$data_dir"
  fi
  if [[ -d "$data_dir" && ! -e "$data_dir/Zwm_tek.sqlite" ]]; then
    echo "No register at $data_dir/Zwm_tek.sqlite: creating an empty one (oplever init-register)."
    "$oplever" "$@" init-register
  fi
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  cat <<MSG
There is no display here, so the window cannot open. Oplever is built at
  $oplever
and works from the command line as well, for example:
  $oplever intake /path/to/scans     take in a folder of scans
  $oplever deliver 07                 write the delivery list of batch 07
  $oplever --help                     every command and setting
MSG
  exit 0
fi
exec "$oplever" "$@"
