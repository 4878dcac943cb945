#!/bin/sh
# Installs what building, running and testing need, from Debian 12's packages.
set -eu

packages="
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libgl-dev
    libcurl4-openssl-dev libnl-route-3-dev libproxy-dev
    nginx iproute2
    fonts-noto-cjk xvfb xauth x11-utils xdotool
    desktop-file-utils appstream
    valgrind
"

missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
        || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=""
else
    sudo="sudo"
fi
echo "Installing:$missing"
$sudo apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
