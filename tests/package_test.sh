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

# The web site's package: its pages and rules, two server blocks for Debian's
# nginx (kept as configuration files, enabled by nobody), and its documentation.
site_deb=$(ls "$work"/dist/varnoket-site_*.deb)
site_root=$work/site-root
dpkg-deb -x "$site_deb" "$site_root"
[ "$(dpkg-deb -f "$site_deb" Architecture)" = all ] || fail "varnoket-site is not Architecture: all"
for file in usr/share/varnoket-site/www/index.html usr/share/varnoket-site/locations.conf \
    usr/share/varnoket-site/http.conf usr/share/varnoket-site/limits.conf \
    etc/nginx/sites-available/varnoket-site etc/nginx/sites-available/varnoket-site-backend \
    etc/varnoket-site/trusted-proxies.conf usr/share/doc/varnoket-site/examples/haproxy.cfg \
    usr/share/doc/varnoket-site/README.md usr/share/doc/varnoket-site/copyright; do
    [ -f "$site_root/$file" ] || fail "not in the site package: /$file"
done
[ ! -e "$site_root/etc/nginx/sites-enabled" ] || fail "the site package enables itself"
conffiles=$(dpkg-deb -I "$site_deb" conffiles)
for file in /etc/nginx/sites-available/varnoket-site /etc/nginx/sites-available/varnoket-site-backend \
    /etc/varnoket-site/trusted-proxies.conf; do
    grep -qx "$file" <<<"$conffiles" || fail "$file is not a configuration file of the package"
done
# Each server block, as installed, is one nginx accepts in Debian's layout
# (nginx -t binds its ports: here a loopback port anyone may take).
for block in varnoket-site varnoket-site-backend; do
    port=$((20000 + RANDOM % 20000))
    sed -e "s|/usr/share/varnoket-site|$site_root/usr/share/varnoket-site|g" -e "s|/etc/varnoket-site|$site_root/etc/varnoket-site|g" \
        -e "s|/var/log/nginx|$work|g" -e '/listen \[::\]:/d' -e "s/listen \(80\|8081\)\b/listen 127.0.0.1:$port/" \
        "$site_root/etc/nginx/sites-available/$block" >"$work/$block.conf"
    printf 'pid %s;\nerror_log %s warn;\nevents {}\nhttp {\n    include /etc/nginx/mime.types;\n    include %s;\n}\n' \
        "$work/nginx.pid" "$work/error.log" "$work/$block.conf" >"$work/nginx-$block.conf"
    nginx -t -q -p "$work" -c "$work/nginx-$block.conf" -e "$work/error.log" || fail "nginx refuses $block"
done

echo "PASS: $deb installs ${#expected[@]} files where the desktop looks for them; validators pass;" \
    "$(basename "$site_deb") holds the site, its server blocks pass nginx -t"
