#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package with the README's package command, unpacks it into a
# scratch root, and checks that each file is where the desktop looks for it and
# that the installed desktop entry and metainfo pass their validators.
set -euo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/varnoket-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

"$source_dir/scripts/package.sh" --site-host www.example.com --output "$work/dist" --build-dir "$work/build"
deb=$(ls "$work"/dist/varnoket_*.deb)
root=$work/root
dpkg-deb -x "$deb" "$root"

id=net.varnoket.Varnoket
expected=(
    usr/bin/varnoket
    usr/libexec/varnoket-proxy
    usr/share/applications/$id.desktop
    usr/share/metainfo/$id.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/$id.svg
    usr/share/man/man1/varnoket.1.gz
    usr/share/doc/varnoket/copyright
    usr/share/doc/varnoket/changelog.Debian.gz
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for file in "${expected[@]}"; do
    [ -f "$root/$file" ] || fail "not in the package: /$file"
done
for program in usr/bin/varnoket usr/libexec/varnoket-proxy; do
    [ -x "$root/$program" ] || fail "/$program is not executable"
done

# The entry starts what the package installs, under the icon it installs.
grep -qx 'Exec=varnoket' "$root/usr/share/applications/$id.desktop" || fail "desktop entry's Exec"
grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" || fail "desktop entry's Icon"
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/$id.metainfo.xml"
grep -q '<url type="homepage">http://www.example.com/</url>' "$root/usr/share/metainfo/$id.metainfo.xml" \
    || fail "the metainfo's home page is not the package's site"
grep -q '<release version="1.01"' "$root/usr/share/metainfo/$id.metainfo.xml" || fail "metainfo release"

[ "$(dpkg-deb -f "$deb" Version)" = 1.01-1 ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libcurl4 libnl-route-3-200 libproxy1v5; do
    [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in fonts-noto-cjk libproxy1-plugin-gsettings libproxy1-plugin-kconfig libproxy1-plugin-webkit xdg-utils; do
    [[ "$recommends" == *"$package"* ]] || fail "Recommends lacks $package: $recommends"
done
echo "PASS: $deb installs ${#expected[@]} files where the desktop looks for them; validators pass"
