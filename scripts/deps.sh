#!/usr/bin/env bash
# Installs the Debian packages a task needs, only those missing. Usage: scripts/deps.sh run|test
set -euo pipefail

packages=(cmake make g++ pkg-config libsdl1.2-dev)
# Running headless needs a virtual X server, a way to close the window and a screenshot.
packages+=(xvfb xauth xdotool x11-utils imagemagick libx11-dev)
if [ "${1:-}" = test ]; then
  packages+=(libgtest-dev libbenchmark-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
