#!/usr/bin/env bash
# Installs the Debian packages this project needs, only those that are missing.
# Uses sudo when not run as root. Safe to run again: a second run only checks.
set -euo pipefail

PACKAGES=(
  # compiler and build tools (a plain Debian has none of them)
  build-essential cmake ninja-build pkg-config
  # Qt 6 widgets, print support and the picture plugins
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libgl-dev
  # spelling, compound files, fonts
  libhunspell-dev hunspell-en-us hunspell-de-de libgsf-1-dev fonts-liberation2
)
if [[ "${1:-}" == "--test" ]]; then
  PACKAGES+=(
    # independent readers and writers the tests check our files against
    libreoffice-writer-nogui libreoffice-calc-nogui gnumeric python3-xlrd poppler-utils
    # an X server for the tests that look at real windows, and the accessibility bus they read
    xvfb xauth at-spi2-core python3-pyatspi dbus
  )
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
