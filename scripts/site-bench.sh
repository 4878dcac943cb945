#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures the web site with wrk, in a network namespace of its own (loopback
# only), against a floor measured in the same run: nginx answering 204 from
# the same process. Rows: the address page on one nginx, the same through
# HAProxy (the sample layout, one server behind it), the home page, with the
# server blocks the package deploys; then the address page again with a
# connection for each request, as the program asks it. Medians of five
# interleaved 5 s runs each, as ratios. The rate limit is set past reach for the load generator,
# which asks from one address.
# Usage: scripts/site-bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${VARNOKET_ISOLATED:-}" ]; then
    scripts/install-deps.sh
    exec tests/isolated.sh "$0" "$@"
fi

source_dir=$PWD
fill=$source_dir/scripts/fill-template.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/varnoket-site-bench.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
user=()
[ "$(id -u)" -eq 0 ] && user=(-g "user root root;")

# The site's own rules, with a limit no load run reaches: wrk asks from one address.
cp -r site "$work/site"
sed -i 's/rate=30r\/s/rate=100000000r\/s/' "$work/site/limits.conf"

# One nginx as Debian runs it, with the deployed server blocks: facing the
# clients on :8080, behind HAProxy on :8081; and the floor on :8090.
mkdir -p "$work/nginx/sites-enabled" "$work/etc"
echo 'set_real_ip_from 127.0.0.1;' >"$work/etc/trusted-proxies.conf"
"$fill" site/deploy/varnoket-site.conf.in SHARE="$work/site" ETC="$work/etc" LOG="$work/nginx" \
    | sed -e 's/^    listen 80 default_server;/    listen 127.0.0.1:8080;/' -e '/listen \[::\]:80 default_server;/d' \
    >"$work/nginx/sites-enabled/1-site"
"$fill" site/deploy/varnoket-site-backend.conf.in SHARE="$work/site" ETC="$work/etc" LOG="$work/nginx" \
    | sed -e '/include ".*\/\(http\|limits\).conf";/d' -e 's/^    listen 8081 default_server;/    listen 127.0.0.1:8081;/' \
        -e '/listen \[::\]:8081 default_server;/d' >"$work/nginx/sites-enabled/2-backend"
echo 'server { listen 127.0.0.1:8090; access_log off; location / { return 204; } }' >"$work/nginx/sites-enabled/3-floor"
"$fill" tests/debian-nginx.conf.in DIR="$work/nginx" >"$work/nginx/nginx.conf"
# The server and the load generator on cores of their own, as far as there are.
pin_server=() pin_balancer=() pin_load=()
if [ "$(nproc)" -ge 6 ]; then
    pin_server=(taskset -c 1) pin_balancer=(taskset -c 2,3) pin_load=(taskset -c 4,5)
fi
"${pin_server[@]}" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/main-error.log" "${user[@]}" &
pids+=("$!")
# HAProxy with the sample's sections, on plain HTTP alone (Debian's global
# section, which needs root, left out).
"$fill" site/deploy/haproxy.cfg.in BACKEND1=127.0.0.1:8081 BACKEND2=127.0.0.1:8081 \
    | sed -e '/^    bind :::80 v6only$/d' -e '/^    bind .*:443 /d' -e 's/^    bind :80$/    bind 127.0.0.1:8000/' >"$work/haproxy.cfg"
"${pin_balancer[@]}" haproxy -db -f "$work/haproxy.cfg" >"$work/haproxy.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do
    curl -sf -o /dev/null http://127.0.0.1:8000/Data/IP/ip.asp && curl -sf -o /dev/null http://127.0.0.1:8080/ && break
    sleep 0.1
done

# requests/s, p50 and p99 in ms of one 5 s wrk run: measure URL [WRK OPTION...]
measure() {
    "${pin_load[@]}" wrk -t 2 -c 16 -d 5s --latency "$@" | awk '
        function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
        /^ +50%/ { p50 = ms($2) } /^ +99%/ { p99 = ms($2) } /^Requests\/sec:/ { rps = $2 }
        /Non-2xx/ { bad = $NF } END { if (bad > 0) { print "non-2xx answers: " bad > "/dev/stderr"; exit 1 } print rps, p50, p99 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A rps p50 p99
# Each press of the program is a connection of its own: the "-new" targets
# close each connection after one request.
targets=(floor:http://127.0.0.1:8090/ address:http://127.0.0.1:8080/Data/IP/ip.asp
    haproxy:http://127.0.0.1:8000/Data/IP/ip.asp home:http://127.0.0.1:8080/
    address-new:http://127.0.0.1:8080/Data/IP/ip.asp haproxy-new:http://127.0.0.1:8000/Data/IP/ip.asp)
rounds=5
for round in $(seq "$rounds"); do
    for target in "${targets[@]}"; do
        close=()
        [[ "${target%%:*}" == *-new ]] && close=(-H 'Connection: close')
        result=$(measure "${target#*:}" "${close[@]}") || { echo "wrk failed on ${target#*:}" >&2; exit 1; }
        read -r r a b <<<"$result"
        rps[${target%%:*}]+="$r "
        p50[${target%%:*}]+="$a "
        p99[${target%%:*}]+="$b "
    done
done
med() { tr ' ' '\n' <<<"$1" | grep . | median; }
floor_rps=$(med "${rps[floor]}")
row() {
    local name=$1 what=$2 goal=$3
    local r a b
    r=$(med "${rps[$name]}") a=$(med "${p50[$name]}") b=$(med "${p99[$name]}")
    printf '| %s | %s | %.3f ms | %.3f ms | %.2f | %s |\n' "$what" "$r" "$a" "$b" "$(awk -v a="$r" -v b="$floor_rps" 'BEGIN { print a / b }')" "$goal"
}
echo "wrk, 2 threads, 16 connections, 5 s a run, medians of $rounds interleaved runs; floor: nginx answering 204"
echo
echo "| page | requests/s | p50 | p99 | requests/s vs floor | goal |"
echo "| --- | --- | --- | --- | --- | --- |"
row floor "floor: return 204" ""
address_ratio=$(awk -v a="$(med "${rps[address]}")" -v b="$floor_rps" 'BEGIN { print a / b }')
row address "address page, one nginx" "≥ 0.90$(awk -v r="$address_ratio" 'BEGIN { if (r < 0.9) print " missed" }')"
# HAProxy against the same page direct: requests/s and the p99 it adds.
against_direct() {
    local extra through
    extra=$(awk -v a="$(med "${p99[$1]}")" -v b="$(med "${p99[$2]}")" 'BEGIN { print a - b }')
    through=$(awk -v a="$(med "${rps[$1]}")" -v b="$(med "${rps[$2]}")" 'BEGIN { print a / b }')
    printf '%.2f of direct, ≥ 0.5; extra p99 %.3f ms, < 1 ms' "$through" "$extra"
    awk -v e="$extra" -v t="$through" 'BEGIN { if (e >= 1 || t < 0.5) print " missed" }'
}
row haproxy "address page through HAProxy" "$(against_direct haproxy address)"
row home "home page" ""
row address-new "address page, one nginx, a connection a request" ""
row haproxy-new "address page through HAProxy, a connection a request" "$(against_direct haproxy-new address-new)"
