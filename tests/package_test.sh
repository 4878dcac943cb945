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
    usr/share/bash-completion/completions/varnoket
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

# The completion, as bash-completion runs it: the options, then --json and --watch after --report.
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _varnoket; echo "${COMPREPLY[*]}"' \
        complete "$root/usr/share/bash-completion/completions/varnoket" "$@"
}
[ "$(complete_words varnoket --)" = "--report --help --version" ] || fail "completion of --: $(complete_words varnoket --)"
[ "$(complete_words varnoket --report --)" = "--json --watch" ] || fail "completion after --report: $(complete_words varnoket --report --)"
[ "$(complete_words varnoket --report --json --)" = "--watch" ] || fail "completion after --json: $(complete_words varnoket --report --json --)"
[ -z "$(complete_words varnoket --report --watch --json '')" ] || fail "completion after --watch --json"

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
for library in libqt6widgets6 libcurl4 libnl-3-200 libproxy1v5; do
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
blocks=(varnoket-site varnoket-site-https varnoket-site-backend)
for file in usr/share/varnoket-site/www/index.html usr/share/varnoket-site/locations.conf \
    usr/share/varnoket-site/http.conf usr/share/varnoket-site/limits.conf usr/share/varnoket-site/tls.conf \
    "${blocks[@]/#/etc/nginx/sites-available/}" \
    etc/varnoket-site/trusted-proxies.conf usr/share/doc/varnoket-site/examples/haproxy.cfg \
    usr/share/doc/varnoket-site/examples/nftables.nft \
    usr/share/doc/varnoket-site/README.md usr/share/doc/varnoket-site/copyright; do
    [ -f "$site_root/$file" ] || fail "not in the site package: /$file"
done
[ -x "$site_root/usr/share/varnoket-site/certbot-haproxy-hook" ] || fail "the site package has no certbot hook to run"
[ ! -e "$site_root/etc/nginx/sites-enabled" ] || fail "the site package enables itself"
conffiles=$(dpkg-deb -I "$site_deb" conffiles)
for file in "${blocks[@]/#//etc/nginx/sites-available/}" /etc/varnoket-site/trusted-proxies.conf; do
    grep -qx "$file" <<<"$conffiles" || fail "$file is not a configuration file of the package"
done
# Each server block, as installed, is one nginx accepts in Debian's layout
# (nginx -t binds its ports: here loopback ports anyone may take), the HTTPS
# one beside the HTTP one, with a certificate where certbot keeps it.
mkdir -p "$work/letsencrypt/live/varnoket-site"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -noenc -days 1 -subj /CN=stand-in \
    -keyout "$work/letsencrypt/live/varnoket-site/privkey.pem" -out "$work/letsencrypt/live/varnoket-site/fullchain.pem" 2>/dev/null
# A server block as installed, on loopback port PORT: installed_block PORT BLOCK
installed_block() {
    sed -e "s|/usr/share/varnoket-site|$site_root/usr/share/varnoket-site|g" -e "s|/etc/varnoket-site|$site_root/etc/varnoket-site|g" \
        -e "s|/var/log/nginx|$work|g" -e "s|/etc/letsencrypt|$work/letsencrypt|g" -e '/listen \[::\]:/d' \
        -e "s/listen \(80\|443\|8081\)\b/listen 127.0.0.1:$1/" "$site_root/etc/nginx/sites-available/$2" >"$work/$2.conf"
}
port=$((20000 + RANDOM % 20000))
# nginx -t with these files in http: nginx_test NAME FILE...
nginx_test() {
    local name=$1
    shift
    { printf 'pid %s;\nerror_log %s warn;\nevents {}\nhttp {\n    include /etc/nginx/mime.types;\n' "$work/nginx.pid" "$work/error.log"
      printf '    include %s;\n' "$@"; printf '}\n'; } >"$work/nginx-$name.conf"
    nginx -t -q -p "$work" -c "$work/nginx-$name.conf" -e "$work/error.log" 2>"$work/nginx-$name.err"
}
installed_block "$port" varnoket-site-backend
nginx_test backend "$work/varnoket-site-backend.conf" || fail "nginx refuses varnoket-site-backend: $(cat "$work/nginx-backend.err")"
installed_block "$port" varnoket-site
installed_block $((port + 1)) varnoket-site-https
nginx_test facing "$work/varnoket-site.conf" "$work/varnoket-site-https.conf" \
    || fail "nginx refuses varnoket-site and varnoket-site-https: $(cat "$work/nginx-facing.err")"
# Beside Debian's own default site, as a fresh nginx has it enabled, the site
# is refused outright rather than left behind Debian's default server.
sed -e "s/listen 80 default_server;/listen 127.0.0.1:$port default_server;/" -e '/listen \[::\]:80/d' \
    /etc/nginx/sites-available/default >"$work/debian-default.conf"
! nginx_test beside-default "$work/debian-default.conf" "$work/varnoket-site.conf" \
    || fail "nginx takes the site beside Debian's default site"
grep -q 'duplicate default server' "$work/nginx-beside-default.err" \
    || fail "beside Debian's default site, nginx says: $(cat "$work/nginx-beside-default.err")"

echo "PASS: $deb installs ${#expected[@]} files where the desktop looks for them; validators pass;" \
    "$(basename "$site_deb") holds the site, its server blocks pass nginx -t, not beside Debian's default site"
