#!/usr/bin/env bash
# Installs what is missing, builds, makes build/bin a working application folder on the
# sample source drive disc/, and starts the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
"$root/scripts/make-appfolder.sh" "$root/build/bin"
exec "$root/build/bin/quorix" "$@"
