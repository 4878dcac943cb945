#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building, running and testing need, from Debian 12's packages.
set -eu

# The desktop's proxy settings reach libproxy through plugins: GNOME's
# (gsettings), KDE's (kconfig, which runs kreadconfig5) and the PAC runner.
# The tests set those settings for real: a session bus, dconf and its schemas.
packages="
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libgl-dev
    libcurl4-openssl-dev libnl-route-3-dev libproxy-dev libwayland-dev qt6-wayland
    libproxy1-plugin-gsettings libproxy1-plugin-kconfig libproxy1-plugin-webkit libkf5config-bin
    nginx iproute2
    fonts-noto-cjk xvfb xauth x11-utils xdotool openbox weston xwayland
    dbus-daemon dconf-service dconf-gsettings-backend gsettings-desktop-schemas libglib2.0-bin
    desktop-file-utils appstream
    valgrind
    dpkg-dev lintian reuse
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
