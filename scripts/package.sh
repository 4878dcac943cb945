#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages, the program's and its web site's, into dist/ (or
# --output DIR) with Debian's own build flags, and checks them with lintian.
# Usage: scripts/package.sh [--site-host HOST[:PORT]] [--output DIR] [--build-dir DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

site_host=127.0.0.1:18080
output=dist
build=build-package
while [ $# -gt 0 ]; do
    case "$1" in
    --site-host) site_host=$2; shift 2 ;;
    --output) output=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    *) echo "usage: $0 [--site-host HOST[:PORT]] [--output DIR] [--build-dir DIR]" >&2; exit 2 ;;
    esac
done

scripts/install-deps.sh

# Hardened as Debian builds its own packages: PIE, full RELRO, fortified, stack protector.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF -DVARNOKET_SITE_PACKAGE=ON -DSITE_HOST="$site_host" \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$build" --parallel "$(nproc)"
mkdir -p "$output"
output=$(cd "$output" && pwd)
(cd "$build" && cpack -G DEB -B "$output/.cpack")
mv "$output"/.cpack/*.deb "$output"/
rm -rf "$output/.cpack"
# Errors and warnings fail the packages; what remains overridden is said in
# packaging/lintian-overrides, each with its reason.
for deb in "$output"/varnoket_*.deb "$output"/varnoket-site_*.deb; do
    lintian --fail-on error,warning --suppress-tags-from-file packaging/lintian-overrides "$deb"
    echo "built $deb"
done
