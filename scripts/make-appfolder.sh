#!/usr/bin/env bash
# Makes the folder $1 (the program's folder) a working application folder: help files, the
# letters and forms folders, and a QUORIX.ini on the sample source drive. An existing
# QUORIX.ini holds the user's settings and is never overwritten.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
app="$1"
mkdir -p "$app/Letters" "$app/Forms"
cp -f "$root/help/QUORIX.hlp" "$app/QUORIX.hlp"
if [[ ! -e "$app/QUORIX.ini" ]]; then
  # The folder name goes into sed's replacement: "&", "|" and "\" in it stand for themselves.
  disc="$(printf '%s' "$root/disc" | sed 's/[&|\\]/\\&/g')"
  sed "s|@DISC@|$disc|" "$root/scripts/QUORIX.ini.in" > "$app/QUORIX.ini"
fi
