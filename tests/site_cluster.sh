#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The deployed site as the package ships it, on more than one machine: HAProxy
# with the sample configuration in front of two site servers, each in a
# network namespace of its own with nginx and the package's server block,
# and clients at addresses of their own, IPv4 and IPv6. Run in a network
# namespace (isolated.sh); talks to nothing else.
#   - every client is told its own address, through HAProxy;
#   - a client direct to a server cannot choose its answer with a header of
#     its own, X-Forwarded-For or PROXY; a trusted hop is believed;
#   - a server killed during a load run costs no request;
#   - a flooding client gets 429 while a quiet one is answered;
#   - no log holds a client address.
# Usage: site_cluster.sh SOURCE_DIR RAWHTTP
set -euo pipefail
source_dir=$1
rawhttp=$2
site=$source_dir/site
fill=$source_dir/scripts/fill-template.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/varnoket-cluster.XXXXXX")
pids=()
nginx_pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for log in "$work"/*/*.log; do
        [ -s "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
    done
    exit 1
}

# A host: a network namespace of its own, joined to this one by a veth pair.
# host NAME INDEX: this side 10.1.INDEX.1 (HAProxy's) and .3 (a client's), the
# host 10.1.INDEX.2. Prints the pid that holds the namespace.
host() {
    local name=$1 index=$2
    unshare --net sleep infinity &
    local pid=$!
    pids+=("$pid")
    for _ in $(seq 50); do [ "$(readlink /proc/$pid/ns/net)" != "$(readlink /proc/self/ns/net)" ] && break; sleep 0.02; done
    ip link add "h$index" type veth peer name "$name"
    ip link set "$name" netns "/proc/$pid/ns/net"
    ip addr add "10.1.$index.1/24" dev "h$index"
    ip addr add "10.1.$index.3/24" dev "h$index"
    ip link set "h$index" up
    nsenter --net="/proc/$pid/ns/net" sh -c "ip link set lo up && ip addr add 10.1.$index.2/24 dev $name && ip link set $name up"
    host_pid=$pid
}

# nginx on a host, as Debian's nginx.conf would run a site from sites-enabled
# (its own access log, in the address-keeping format, included), with one
# server block of the package: serve NAMESPACE_PID DIR BLOCK TRUSTED...
serve() {
    local ns=$1 dir=$2 block=$3
    shift 3
    mkdir -p "$dir/etc" "$dir/sites-enabled"
    : >"$dir/etc/trusted-proxies.conf"
    for trusted in "$@"; do echo "set_real_ip_from $trusted;" >>"$dir/etc/trusted-proxies.conf"; done
    "$fill" "$site/deploy/$block.conf.in" SHARE="$site" ETC="$dir/etc" LOG="$dir" >"$dir/sites-enabled/$block"
    "$fill" "$source_dir/tests/debian-nginx.conf.in" DIR="$dir" >"$dir/nginx.conf"
    local user=()
    [ "$(id -u)" -eq 0 ] && user=(-g "user root root;")
    nsenter --net="/proc/$ns/ns/net" nginx -e "$dir/main-error.log" -p "$dir" -c "$dir/nginx.conf" "${user[@]}" &
    pids+=("$!")
    nginx_pids+=("$!")
    served_pid=$!
}

# The body of the address page, asked by a client at SOURCE: ask SOURCE URL.
ask() {
    curl -s --max-time 5 --interface "$1" "$2"
}

# rawhttp SOURCE HOST PORT, with what follows as the request.
raw_body() {
    printf "$4" | "$rawhttp" "$1" "$2" "$3" | sed -n '/^\r$/,$p' | tail -n +2
}

ip addr add 198.51.100.1/24 dev lo
ip -6 addr add 2001:db8::1/64 dev lo nodad
for i in $(seq 21 40) 66 67; do ip addr add "198.51.100.$i/24" dev lo; done
ip -6 addr add 2001:db8::21/64 dev lo nodad
ip -6 addr add 2001:db8::22/64 dev lo nodad

host site1 1
ns1=$host_pid
host site2 2
ns2=$host_pid
serve "$ns1" "$work/site1" varnoket-site-backend 10.1.1.1
serve "$ns2" "$work/site2" varnoket-site-backend 10.1.2.1
site2_nginx=$served_pid
# The site facing its clients directly, on the first host too: X-Forwarded-For.
serve "$ns1" "$work/site1-public" varnoket-site 10.1.1.1

mkdir -p "$work/haproxy"
"$fill" "$site/deploy/haproxy.cfg.in" BACKEND1=10.1.1.2:8081 BACKEND2=10.1.2.2:8081 >"$work/haproxy/haproxy.cfg"
haproxy -db -f "$work/haproxy/haproxy.cfg" >"$work/haproxy/haproxy.log" 2>&1 &
pids+=("$!")

# Both servers up, as HAProxy's health checks see them.
frontend=http://198.51.100.1/Data/IP/ip.asp
up=""
for _ in $(seq 100); do
    if [ "$(ask 198.51.100.21 "$frontend")" = 198.51.100.21 ] && [ "$(ask 198.51.100.22 "$frontend")" = 198.51.100.22 ] \
        && [ "$(ask 10.1.1.3 http://10.1.1.2/Data/IP/ip.asp)" = 10.1.1.3 ]; then
        up=yes
        break
    fi
    sleep 0.1
done
[ -n "$up" ] || fail "the site did not answer through HAProxy within 10 s"
sleep 2.5 # the health checks' rise: both servers in the rotation

# Each client its own address, through HAProxy, IPv4 and IPv6.
for client in 198.51.100.23 198.51.100.24 198.51.100.25; do
    answer=$(ask "$client" "$frontend")
    [ "$answer" = "$client" ] || fail "client $client was told $answer"
done
for client in 2001:db8::21 2001:db8::22; do
    answer=$(ask "$client" "http://[2001:db8::1]/Data/IP/ip.asp")
    [ "$answer" = "$client" ] || fail "client $client was told $answer"
done

# Headers of a client's own making, past no trusted proxy, change nothing.
answer=$(curl -s --max-time 5 --interface 10.1.1.3 -H 'X-Forwarded-For: 203.0.113.9' http://10.1.1.2/Data/IP/ip.asp)
[ "$answer" = 10.1.1.3 ] || fail "a forged X-Forwarded-For was believed: $answer"
answer=$(curl -s --max-time 5 --interface 10.1.1.3 -H 'X-Forwarded-For: 203.0.113.9, 10.1.1.1' http://10.1.1.2/Data/IP/ip.asp)
[ "$answer" = 10.1.1.3 ] || fail "a forged X-Forwarded-For chain was believed: $answer"
answer=$(raw_body 10.1.1.3 10.1.1.2 8081 'PROXY TCP4 203.0.113.9 10.1.1.2 5555 8081\r\nGET /Data/IP/ip.asp HTTP/1.0\r\n\r\n')
[ "$answer" = 10.1.1.3 ] || fail "a forged PROXY header was believed: $answer"
# ...and a trusted hop's word is taken.
answer=$(curl -s --max-time 5 --interface 10.1.1.1 -H 'X-Forwarded-For: 203.0.113.9' http://10.1.1.2/Data/IP/ip.asp)
[ "$answer" = 203.0.113.9 ] || fail "the trusted proxy's X-Forwarded-For was not believed: $answer"
answer=$(raw_body 10.1.1.1 10.1.1.2 8081 'PROXY TCP4 203.0.113.9 10.1.1.2 5555 8081\r\nGET /Data/IP/ip.asp HTTP/1.0\r\n\r\n')
[ "$answer" = 203.0.113.9 ] || fail "HAProxy's PROXY header was not believed: $answer"

# A short load run: twenty clients, a hundred presses each at 20 a second;
# one server is killed a second and a half in.
mkdir -p "$work/load"
for i in $(seq 21 40); do
    urls=()
    for _ in $(seq 100); do urls+=(-o /dev/null "$frontend"); done
    curl -s --max-time 20 --interface "198.51.100.$i" --rate 20/s -w '%{http_code}\n' "${urls[@]}" \
        >"$work/load/$i" &
    load_pids+=("$!")
done
sleep 1.5 # past the access log's first flush (each second)
kill -9 "$site2_nginx" 2>/dev/null
wait "${load_pids[@]}" || true
answered=$(cat "$work"/load/* | grep -c '^200$' || true)
failed=$(cat "$work"/load/* | grep -vc '^200$' || true)
[ "$answered" -eq 2000 ] && [ "$failed" -eq 0 ] || fail "load run with a server killed: $answered answered, $failed failed of 2000"
# The killed server had its share of the run before it went.
grep -q 'GET /Data/IP/ip.asp' "$work/site2/varnoket-site.access.log" || fail "the killed server had served nothing"
for i in 23 24 25; do
    answer=$(ask "198.51.100.$i" "$frontend")
    [ "$answer" = "198.51.100.$i" ] || fail "after the loss, client 198.51.100.$i was told $answer"
done

# One client floods the page; a quiet one at the same time is answered.
flood=()
for _ in $(seq 1000); do flood+=(-o /dev/null "$frontend"); done
curl -s --max-time 20 --interface 198.51.100.66 -w '%{http_code}\n' "${flood[@]}" >"$work/load/flood" &
flooding=$!
quiet=()
for _ in $(seq 10); do quiet+=(-o /dev/null "$frontend"); done
curl -s --max-time 20 --interface 198.51.100.67 --rate 5/s -w '%{http_code} %{time_total}\n' "${quiet[@]}" \
    >"$work/load/quiet"
wait "$flooding" || true
limited=$(grep -c '^429$' "$work/load/flood" || true)
[ "$limited" -gt 0 ] || fail "the flooding client was never refused: $(sort "$work/load/flood" | uniq -c | tr '\n' ' ')"
quiet_answered=$(grep -c '^200 ' "$work/load/quiet" || true)
[ "$quiet_answered" -eq 10 ] || fail "the quiet client was not answered: $(cat "$work/load/quiet" | tr '\n' ' ')"

# No client address in any log the site or HAProxy writes, all written out:
# the servers are stopped gracefully, which writes out what their logs hold.
for pid in "${nginx_pids[@]}"; do
    [ "$pid" = "$site2_nginx" ] || kill -QUIT "$pid" 2>/dev/null || true
done
for pid in "${nginx_pids[@]}"; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
done
logs=$(find "$work" -name '*.log')
if grep -E -l '198\.51\.100\.|2001:db8|10\.1\.[12]\.[13]|203\.0\.113\.9' $logs >"$work/leaks"; then
    fail "client addresses logged in: $(cat "$work/leaks" | tr '\n' ' ')"
fi
grep -q 'GET /Data/IP/ip.asp' "$work/site1/varnoket-site.access.log" || fail "the access log holds no requests at all"

echo "PASS: own address for each client (IPv4, IPv6) through HAProxy; forged X-Forwarded-For and PROXY refused," \
     "trusted hop believed; 2000 of 2000 answered with a server killed; flood refused $limited times while the" \
     "quiet client was answered 10 of 10 ($(awk '{ if ($2 > m) m = $2 } END { print m }' "$work/load/quiet") s at most); no address in any log"
