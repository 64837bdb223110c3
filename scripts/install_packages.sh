#!/bin/sh
# Installs the Debian packages named as arguments that are not installed yet
# (apt-get update first; sudo when not root).
# Usage: scripts/install_packages.sh PACKAGE...
set -eu
missing=""
for p in "$@"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -n "$missing" ] || exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
