#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building, running and testing need, from Debian 12's packages.
set -eu

# The one list of packages, by what each is for: scripts/debian-packages.txt.
packages=$(sed -e 's/#.*//' "$(dirname "$0")/debian-packages.txt")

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
