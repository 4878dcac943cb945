#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The deployed site as the package's guide has it, on more than one machine:
# HAProxy with Debian's haproxy.cfg and the sample's sections after it, in
# front of two site servers, each in a network namespace of its own with
# nginx as Debian's nginx.conf runs it, the package's server block and its
# firewall rule; the site facing its clients on the first server too; a
# certificate authority of the test's own (pebble) that certbot asks, through
# a name server of the test's own; clients at addresses of their own, IPv4
# and IPv6. Run in a network namespace (isolated.sh); talks to nothing else.
#   - every client is told its own address, through HAProxy, over HTTP and
#     HTTPS, and directly over HTTPS;
#   - a client cannot choose its answer with a header of its own; a trusted
#     hop is believed; only HAProxy reaches the servers' port;
#   - a server that hangs costs a press 2 s, one killed during a load run
#     costs no request;
#   - an office of 1000 pressing at once from one address is answered in
#     full, a flood from one address gets 30 answers a second beyond that,
#     and a quiet client is answered meanwhile;
#   - 4100 slow connections from one address keep no other client waiting;
#   - TLS 1.2 and 1.3 only, HSTS on HTTPS alone; HAProxy's workers not root;
#   - no log holds a client address, after forged and broken requests too.
# Usage: site_cluster.sh SOURCE_DIR RAWHTTP SLOWCLIENTS
set -euo pipefail
source_dir=$1
rawhttp=$2
slowclients=$3
site=$source_dir/site
fill=$source_dir/scripts/fill-template.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/varnoket-cluster.XXXXXX")
# What the site and HAProxy write goes under $work/HOST; the test's own
# tools (name server, certificate authority, certbot) write under $work/tools.
mkdir -p "$work/tools" "$work/load" "$work/bin"
pids=()
nginx_pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        pkill -9 -P "$pid" 2>/dev/null || true
        kill -9 "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for log in "$work"/*/*.log "$work"/tools/*.log; do
        [ -s "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
    done
    exit 1
}
# Waits up to 10 s for a command to succeed: await WHAT COMMAND...
await() {
    local what=$1 deadline=$((SECONDS + 10))
    shift
    while [ "$SECONDS" -lt "$deadline" ]; do
        "$@" >"$work/tools/await.log" 2>&1 && return 0
        sleep 0.1
    done
    fail "$what within 10 s: $(tail -n 3 "$work/tools/await.log")"
}

# A host: a network namespace of its own, joined to this one by a veth pair.
# host NAME INDEX: this side 10.1.INDEX.1 and fd01:INDEX::1 (HAProxy's) and
# 10.1.INDEX.3 (a client's), the host 10.1.INDEX.2 and fd01:INDEX::2. Sets
# host_pid to the pid that holds the namespace.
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
    ip -6 addr add "fd01:$index::1/64" dev "h$index" nodad
    ip link set "h$index" up
    nsenter --net="/proc/$pid/ns/net" sh -c "ip link set lo up && ip addr add 10.1.$index.2/24 dev $name \
        && ip -6 addr add fd01:$index::2/64 dev $name nodad && ip link set $name up"
    host_pid=$pid
}
in_host() {
    local ns=$1
    shift
    nsenter --net="/proc/$ns/ns/net" "$@"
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
    enable_block "$dir" "$block"
    "$fill" "$source_dir/tests/debian-nginx.conf.in" DIR="$dir" >"$dir/nginx.conf"
    start_nginx "$ns" "$dir"
}
# Starts nginx on a host with what DIR's sites-enabled holds: start_nginx NAMESPACE_PID DIR
start_nginx() {
    local user=()
    [ "$(id -u)" -eq 0 ] && user=(-g "user root root;")
    nsenter --net="/proc/$1/ns/net" nginx -e "$2/main-error.log" -p "$2" -c "$2/nginx.conf" "${user[@]}" &
    pids+=("$!")
    nginx_pids+=("$!")
    served_pid=$!
}
# Stops an nginx gracefully, which writes out what its logs hold: stop_nginx PID
stop_nginx() {
    kill -QUIT "$1" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done
    fail "nginx $1 did not stop within 5 s"
}
# A server block of the package, filled in as it installs it, in sites-enabled.
enable_block() {
    "$fill" "$site/deploy/$2.conf.in" SHARE="$site" ETC="$1/etc" LOG="$1" ACME="$work/acme" CERTS="$1/letsencrypt" \
        >"$1/sites-enabled/$2"
}

# The body of the address page, asked by a client at SOURCE: ask SOURCE URL [CURL OPTION...].
ask() {
    local source=$1 url=$2
    shift 2
    curl -sS --max-time 5 --interface "$source" "$@" "$url"
}

# rawhttp SOURCE HOST PORT, with what follows as the request.
raw_body() {
    printf "$4" | "$rawhttp" "$1" "$2" "$3" | sed -n '/^\r$/,$p' | tail -n +2
}

# The 99th percentile of the numbers on standard input.
p99() { sort -g | awk '{ v[NR] = $1 } END { i = int(NR * 0.99 + 0.999); if (i < 1) i = 1; print v[i] }'; }

ip addr add 198.51.100.1/24 dev lo
ip -6 addr add 2001:db8::1/64 dev lo nodad
for i in $(seq 21 40) $(seq 66 70); do ip addr add "198.51.100.$i/24" dev lo; done
ip -6 addr add 2001:db8::21/64 dev lo nodad
ip -6 addr add 2001:db8::22/64 dev lo nodad

host site1 1
ns1=$host_pid
host site2 2
ns2=$host_pid
serve "$ns1" "$work/site1" varnoket-site-backend 10.1.1.1 fd01:1::1
serve "$ns2" "$work/site2" varnoket-site-backend 10.1.2.1 fd01:2::1
site2_nginx=$served_pid
# The site facing its clients directly, on the first host too: X-Forwarded-For.
serve "$ns1" "$work/site1-public" varnoket-site 10.1.1.1
public_nginx=$served_pid

# HAProxy as the guide has it: Debian's haproxy.cfg with the sample's
# sections after it, and a stand-in certificate until certbot's. For the
# test, its stats socket and log go into $work instead of /run and /dev/log;
# in a user namespace, where no other user exists, it stays the one it is.
mkdir -p "$work/haproxy/certs"
(umask 077 && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -noenc -days 7 -subj /CN=stand-in \
    -keyout - 2>/dev/null >"$work/haproxy/certs/varnoket-site.pem")
real_root=""
[ "$(id -u)" -eq 0 ] && [ "$(awk '{ print $3 }' /proc/self/uid_map)" = 4294967295 ] && real_root=yes
{
    sed -e "s#/run/haproxy/admin.sock#$work/haproxy/admin.sock#" -e 's#^\(\s*log\) /dev/log\b#\1 stdout format raw#' \
        -e "${real_root:+#}"'/^\s*\(user\|group\) haproxy$/d' /etc/haproxy/haproxy.cfg
    "$fill" "$site/deploy/haproxy.cfg.in" BACKEND1=10.1.1.2:8081 BACKEND2=10.1.2.2:8081 \
        | sed -e "s#/etc/haproxy/certs/#$work/haproxy/certs/#"
} >"$work/haproxy/haproxy.cfg"
grep -q '^\s*chroot /var/lib/haproxy' "$work/haproxy/haproxy.cfg" || fail "Debian's haproxy.cfg has no chroot"
haproxy -W -db -f "$work/haproxy/haproxy.cfg" >"$work/haproxy/haproxy.log" 2>&1 &
haproxy_master=$!
pids+=("$haproxy_master")
# What the certbot hook asks of systemd, done to this HAProxy.
cat >"$work/bin/systemctl" <<SYSTEMCTL
#!/bin/sh
case "\$1" in
is-active) exit 0 ;;
reload) kill -USR2 $haproxy_master ;;
*) exit 1 ;;
esac
SYSTEMCTL
chmod +x "$work/bin/systemctl"

# Both servers up, as HAProxy's health checks see them.
frontend=http://198.51.100.1/Data/IP/ip.asp
up=""
for _ in $(seq 100); do
    if [ "$(ask 198.51.100.21 "$frontend" 2>/dev/null)" = 198.51.100.21 ] \
        && [ "$(ask 198.51.100.22 "$frontend" 2>/dev/null)" = 198.51.100.22 ] \
        && [ "$(ask 10.1.1.3 http://10.1.1.2/Data/IP/ip.asp 2>/dev/null)" = 10.1.1.3 ]; then
        up=yes
        break
    fi
    sleep 0.1
done
[ -n "$up" ] || fail "the site did not answer through HAProxy within 10 s"
sleep 2.5 # the health checks' rise: both servers in the rotation

# HAProxy's workers are not root (a user namespace has no other user to be).
if [ -n "$real_root" ]; then
    for worker in $(pgrep -P "$haproxy_master"); do
        [ "$(stat -c %U "/proc/$worker")" = haproxy ] || fail "HAProxy's worker $worker runs as $(stat -c %U "/proc/$worker")"
    done
    worker_user="HAProxy's workers run as haproxy"
else
    worker_user="HAProxy's user not checked (a user namespace has no user haproxy)"
fi

# Each client its own address, through HAProxy, IPv4 and IPv6, whatever
# address headers it sends of its own.
for client in 198.51.100.23 198.51.100.24 198.51.100.25; do
    answer=$(ask "$client" "$frontend")
    [ "$answer" = "$client" ] || fail "client $client was told $answer"
done
for client in 2001:db8::21 2001:db8::22; do
    answer=$(ask "$client" "http://[2001:db8::1]/Data/IP/ip.asp")
    [ "$answer" = "$client" ] || fail "client $client was told $answer"
done
for header in 'X-Forwarded-For: 203.0.113.9' 'X-Forwarded-For: 203.0.113.9, 10.1.1.1' 'X-Real-IP: 203.0.113.9' \
    'Forwarded: for=203.0.113.9'; do
    answer=$(ask 198.51.100.23 "$frontend" -H "$header" -H 'X-Forwarded-For: 10.1.1.1')
    [ "$answer" = 198.51.100.23 ] || fail "a client's own '$header' through HAProxy was believed: $answer"
done

# Headers of a client's own making, past no trusted proxy, change nothing.
for url in http://10.1.1.2/Data/IP/ip.asp http://10.1.1.2:8081/Data/IP/ip.asp; do
    for forged in '203.0.113.9' '203.0.113.9, 10.1.1.1'; do
        answer=$(ask 10.1.1.3 "$url" -H "X-Forwarded-For: $forged")
        [ "$answer" = 10.1.1.3 ] || fail "a forged X-Forwarded-For ($forged) was believed at $url: $answer"
    done
done
answer=$(raw_body 10.1.1.3 10.1.1.2 8081 'PROXY TCP4 203.0.113.9 10.1.1.2 5555 8081\r\nGET /Data/IP/ip.asp HTTP/1.0\r\n\r\n')
[[ "$answer" != *203.0.113.9* ]] || fail "a PROXY header was believed: $answer"
# ...and a trusted hop's word is taken.
answer=$(ask 10.1.1.1 http://10.1.1.2/Data/IP/ip.asp -H 'X-Forwarded-For: 203.0.113.9')
[ "$answer" = 203.0.113.9 ] || fail "the trusted proxy's X-Forwarded-For was not believed: $answer"

# Broken requests, each of a kind that nginx or HAProxy would log with the
# client's address, for the log check at the end.
printf 'PROXY TCP4 nonsense\r\n\r\n' | "$rawhttp" 10.1.1.3 10.1.1.2 8081 >/dev/null || true
printf 'PROXY TCP4 nonsense\r\n\r\n' | "$rawhttp" 10.1.1.3 10.1.1.2 80 >/dev/null || true
printf 'NOT HTTP AT ALL\r\n\r\n' | "$rawhttp" 198.51.100.23 198.51.100.1 80 >/dev/null || true
printf 'GET / HTTP/1.1\r\n\r\n' | "$rawhttp" 198.51.100.23 198.51.100.1 443 >/dev/null || true
head -c 2000000 /dev/zero >"$work/load/body"
for url in "$frontend" http://10.1.1.2/Data/IP/ip.asp; do
    curl -s -o /dev/null --max-time 5 --interface 10.1.1.3 --data-binary "@$work/load/body" "$url" || true
    curl -s -o /dev/null --max-time 5 --interface 10.1.1.3 -H "X-Long: $(head -c 20000 /dev/zero | tr '\0' a)" "$url" || true
done

# Only HAProxy reaches the servers' port, once the package's firewall rule
# is loaded with its addresses; the public site's port stays open to all.
for index in 1 2; do
    "$fill" "$site/deploy/nftables.nft" HAPROXY_IPV4="10.1.$index.1" HAPROXY_IPV6="fd01:$index::1" >"$work/site$index/nftables.nft"
    ns_var=ns$index
    in_host "${!ns_var}" nft -f "$work/site$index/nftables.nft" || fail "nft refuses the package's rule on site$index"
done
! curl -s -o /dev/null --max-time 1 --interface 10.1.1.3 http://10.1.1.2:8081/Data/IP/ip.asp \
    || fail "a client reached a server's port 8081 past the firewall rule"
[ "$(ask 10.1.1.1 http://10.1.1.2:8081/Data/IP/ip.asp)" = 10.1.1.1 ] || fail "HAProxy's address cannot reach port 8081"
[ "$(ask fd01:1::1 'http://[fd01:1::2]:8081/Data/IP/ip.asp')" = fd01:1::1 ] \
    || fail "HAProxy's IPv6 address cannot reach port 8081"
[ "$(ask 10.1.1.3 http://10.1.1.2/Data/IP/ip.asp)" = 10.1.1.3 ] || fail "the firewall rule closed the public site"
[ "$(ask 198.51.100.23 "$frontend")" = 198.51.100.23 ] || fail "the firewall rule cut HAProxy off"

# A server that hangs: what was sent to it is asked again of the other once
# it has not answered within 2 s (the bound here leaves room for a loaded
# machine; HAProxy's old 10 s would fail it). Clients of both servers press.
kill -STOP "$site2_nginx"
for i in 26 27 28 29 30; do
    curl -s --max-time 20 --interface "198.51.100.$i" -o "$work/load/hung-$i" -w '%{http_code} %{time_total}\n' \
        "$frontend" >"$work/load/hung-$i.status" &
    hung_pids+=("$!")
done
wait "${hung_pids[@]}" || true
kill -CONT "$site2_nginx"
for i in 26 27 28 29 30; do
    read -r status seconds <"$work/load/hung-$i.status"
    [ "$status" = 200 ] && [ "$(cat "$work/load/hung-$i")" = "198.51.100.$i" ] \
        || fail "beside a hung server, client 198.51.100.$i got $status: $(cat "$work/load/hung-$i")"
    awk -v s="$seconds" 'BEGIN { exit !(s < 5) }' || fail "beside a hung server, client 198.51.100.$i waited $seconds s"
    hung_longest=$(awk -v a="${hung_longest:-0}" -v b="$seconds" 'BEGIN { print (b > a ? b : a) }')
done
sleep 3 # the health checks' rise: the server back in the rotation

# A short load run: twenty clients, a hundred presses each at 20 a second;
# one server is killed a second and a half in.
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
answered=$(cat "$work"/load/{21..40} | grep -c '^200$' || true)
failed=$(cat "$work"/load/{21..40} | grep -vc '^200$' || true)
[ "$answered" -eq 2000 ] && [ "$failed" -eq 0 ] || fail "load run with a server killed: $answered answered, $failed failed of 2000"
# The killed server had its share of the run before it went.
grep -q 'GET /Data/IP/ip.asp' "$work/site2/varnoket-site.access.log" || fail "the killed server had served nothing"
for i in 23 24 25; do
    answer=$(ask "198.51.100.$i" "$frontend")
    [ "$answer" = "198.51.100.$i" ] || fail "after the loss, client 198.51.100.$i was told $answer"
done

# An office behind one address, all pressing at once when its network comes
# back: 1000 presses, a hundred at a time, each on a connection of its own.
presses=()
for _ in $(seq 1000); do presses+=(-o /dev/null "$frontend"); done
office_start=$(date +%s.%N)
curl -s --max-time 30 --interface 198.51.100.68 --no-progress-meter --parallel --parallel-immediate --parallel-max 100 \
    -H 'Connection: close' -w '%{http_code}\n' "${presses[@]}" >"$work/load/office" || true
office_seconds=$(awk -v s="$office_start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
office_answered=$(grep -c '^200$' "$work/load/office" || true)
[ "$office_answered" -eq 1000 ] \
    || fail "the office's 1000 presses in $office_seconds s: $(sort "$work/load/office" | uniq -c | tr '\n' ' ')"

# One client floods the page; a quiet one at the same time is answered. The
# flood has its burst, then 30 answers a second.
flood=()
for _ in $(seq 3000); do flood+=(-o /dev/null "$frontend"); done
flood_start=$(date +%s.%N)
curl -s --max-time 30 --interface 198.51.100.66 -w '%{http_code}\n' "${flood[@]}" >"$work/load/flood" &
flooding=$!
quiet=()
for _ in $(seq 10); do quiet+=(-o /dev/null "$frontend"); done
curl -s --max-time 20 --interface 198.51.100.67 --rate 5/s -w '%{http_code} %{time_total}\n' "${quiet[@]}" \
    >"$work/load/quiet"
wait "$flooding" || true
flood_seconds=$(awk -v s="$flood_start" -v e="$(date +%s.%N)" 'BEGIN { print e - s }')
flood_answered=$(grep -c '^200$' "$work/load/flood" || true)
limited=$(grep -c '^429$' "$work/load/flood" || true)
[ "$limited" -gt 0 ] || fail "the flooding client was never refused: $(sort "$work/load/flood" | uniq -c | tr '\n' ' ')"
awk -v a="$flood_answered" -v t="$flood_seconds" 'BEGIN { exit !(a >= 1001 && a <= 1001 + 30 * (t + 1)) }' \
    || fail "the flood had $flood_answered answers in $flood_seconds s: not its burst of 1000 and 30 a second"
quiet_answered=$(grep -c '^200 ' "$work/load/quiet" || true)
[ "$quiet_answered" -eq 10 ] || fail "the quiet client was not answered: $(cat "$work/load/quiet" | tr '\n' ' ')"

# A slow flood: 4100 connections from one address, each sending a header
# byte a second for 8 s. Another client presses 100 times meanwhile, 20 a
# second, each on a connection of its own; none may wait for the flood (the bound here is far above
# the 100 ms aimed at, so that a loaded machine cannot fail it; the figure
# is printed). HAProxy holds 500 of the flood, refuses the rest at once and
# closes what it held when its headers have not come within 5 s.
"$slowclients" 198.51.100.69 198.51.100.1 80 4100 8 >"$work/load/slow" &
slow=$!
sleep 1
presses=()
for _ in $(seq 100); do presses+=(-o /dev/null "$frontend"); done
curl -s --max-time 20 --interface 198.51.100.70 --no-progress-meter --parallel --parallel-immediate --parallel-max 100 --rate 20/s \
    -H 'Connection: close' -w '%{http_code} %{time_total}\n' "${presses[@]}" >"$work/load/beside-slow" || true
wait "$slow" || fail "slowclients failed: $(cat "$work/load/slow")"
beside_answered=$(grep -c '^200 ' "$work/load/beside-slow" || true)
beside_p99=$(awk '{ print $2 * 1000 }' "$work/load/beside-slow" | p99)
[ "$beside_answered" -eq 100 ] || fail "beside a slow flood, another client had $beside_answered answers of 100"
awk -v p="$beside_p99" 'BEGIN { exit !(p < 1000) }' || fail "beside a slow flood, another client waited $beside_p99 ms (p99)"
slow_count() { grep -o "$1 [0-9]*" "$work/load/slow" | grep -o '[0-9]*$'; }
[ "$(slow_count refused)" -ge 3500 ] && [ "$(slow_count 'still open')" -eq 0 ] || fail "the slow flood: $(cat "$work/load/slow")"

# HTTPS through HAProxy: certbot asks the test's certificate authority as the
# guide has it, answering its challenge through HAProxy, and the package's
# hook puts the certificate in place of the stand-in and reloads HAProxy.
mkdir -p "$work/tools/pebble"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -noenc -days 1 -subj /CN=pebble \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$work/tools/pebble/key.pem" -out "$work/tools/pebble/cert.pem" 2>/dev/null
cat >"$work/tools/pebble/config.json" <<JSON
{"pebble": {"listenAddress": "127.0.0.1:14000", "managementListenAddress": "127.0.0.1:15000",
 "certificate": "$work/tools/pebble/cert.pem", "privateKey": "$work/tools/pebble/key.pem",
 "httpPort": 80, "tlsPort": 443, "ocspResponderURL": "", "externalAccountBindingRequired": false}}
JSON
dnsmasq --keep-in-foreground --log-facility=- --no-resolv --no-hosts --pid-file= --listen-address=127.0.0.1 \
    --bind-interfaces --port=5353 --user=root --group= \
    --address=/haproxy.example/198.51.100.1 --address=/direct.example/10.1.1.2 >"$work/tools/dnsmasq.log" 2>&1 &
pids+=("$!")
PEBBLE_VA_NOSLEEP=1 PEBBLE_WFE_NONCEREJECT=0 pebble -config "$work/tools/pebble/config.json" -dnsserver 127.0.0.1:5353 \
    >"$work/tools/pebble.log" 2>&1 &
pids+=("$!")
await "pebble answering" curl -sf --cacert "$work/tools/pebble/cert.pem" https://127.0.0.1:14000/dir
certbot_as() {
    local machine=$1
    shift
    PATH=$work/bin:$PATH REQUESTS_CA_BUNDLE=$work/tools/pebble/cert.pem certbot certonly --non-interactive --agree-tos \
        --register-unsafely-without-email --server https://127.0.0.1:14000/dir --cert-name varnoket-site \
        --config-dir "$machine/letsencrypt" --work-dir "$work/tools/certbot-$(basename "$machine")" \
        --logs-dir "$work/tools/certbot-$(basename "$machine")" "$@" >>"$work/tools/certbot.log" 2>&1
}
certbot_as "$work/haproxy" -d haproxy.example --standalone --http-01-address 127.0.0.1 --http-01-port 8888 \
    --deploy-hook "$site/deploy/certbot-haproxy-hook $work/haproxy/certs/varnoket-site.pem" \
    || fail "certbot got no certificate through HAProxy"
[ "$(stat -c %a "$work/haproxy/certs/varnoket-site.pem")" = 600 ] || fail "the hook left HAProxy's key readable by others"
curl -sf --cacert "$work/tools/pebble/cert.pem" https://127.0.0.1:15000/roots/0 >"$work/tools/pebble/root.pem"
https=(--cacert "$work/tools/pebble/root.pem" --resolve "haproxy.example:443:198.51.100.1,[2001:db8::1]"
    --resolve direct.example:443:10.1.1.2)
await "HAProxy serving certbot's certificate" ask 198.51.100.24 https://haproxy.example/ "${https[@]}" -f
answer=$(ask 198.51.100.24 https://haproxy.example/Data/IP/ip.asp "${https[@]}")
[ "$answer" = 198.51.100.24 ] || fail "over HTTPS through HAProxy, client 198.51.100.24 was told $answer"
answer=$(ask 2001:db8::22 https://haproxy.example/Data/IP/ip.asp "${https[@]}" -6)
[ "$answer" = 2001:db8::22 ] || fail "over HTTPS through HAProxy, client 2001:db8::22 was told $answer"
[ -n "$real_root" ] && for worker in $(pgrep -P "$haproxy_master"); do
    [ "$(stat -c %U "/proc/$worker")" = haproxy ] || fail "after its reload, HAProxy's worker runs as $(stat -c %U "/proc/$worker")"
done

# HTTPS on the site facing its clients: certbot answers through the site's
# own folder for it, then the HTTPS server block is enabled.
mkdir -p "$work/acme"
certbot_as "$work/site1-public" -d direct.example --webroot -w "$work/acme" || fail "certbot got no certificate from the site"
enable_block "$work/site1-public" varnoket-site-https
stop_nginx "$public_nginx"
start_nginx "$ns1" "$work/site1-public"
await "the site serving HTTPS" ask 10.1.1.3 https://direct.example/ "${https[@]}" -f
answer=$(ask 10.1.1.3 https://direct.example/Data/IP/ip.asp "${https[@]}")
[ "$answer" = 10.1.1.3 ] || fail "over HTTPS directly, client 10.1.1.3 was told $answer"

# Both: TLS 1.2 and 1.3 only; HSTS on HTTPS alone, for this host alone; the
# program's plain HTTP unchanged.
for target in haproxy.example:198.51.100.1 direct.example:10.1.1.2; do
    name=${target%%:*} address=${target#*:}
    for version in 1.2 1.3; do
        ask 10.1.1.3 "https://$name/" "${https[@]}" -f --tlsv$version --tls-max $version -o /dev/null \
            || fail "$name refuses TLS $version"
    done
    for version in tls1 tls1_1; do
        ! openssl s_client -connect "$address:443" -servername "$name" "-$version" -cipher 'DEFAULT:@SECLEVEL=0' \
            </dev/null >/dev/null 2>&1 || fail "$name accepts ${version/_/.}"
    done
    hsts=$(curl -s -D - -o /dev/null --max-time 5 --interface 10.1.1.3 "${https[@]}" "https://$name/" | grep -i '^strict-transport-security:' || true)
    [[ "$hsts" == *"max-age=31536000"* ]] && [[ "$hsts" != *includeSubDomains* ]] || fail "$name's HSTS over HTTPS: '$hsts'"
    plain=$(curl -s -D - -o /dev/null --max-time 5 --interface 10.1.1.3 "http://$address/" | grep -ic '^strict-transport-security:' || true)
    [ "$plain" -eq 0 ] || fail "$name sends HSTS over plain HTTP"
done

# No client address in any log the site or HAProxy writes, all written out:
# the servers are stopped gracefully, which writes out what their logs hold.
for pid in "${nginx_pids[@]}"; do
    [ "$pid" = "$site2_nginx" ] || stop_nginx "$pid"
done
logs=$(find "$work" -path "$work/tools" -prune -o -name '*.log' -print)
if grep -E -l '198\.51\.100\.|2001:db8|10\.1\.[12]\.[13]|fd01:|203\.0\.113\.9' $logs >"$work/leaks"; then
    fail "client addresses logged in: $(cat "$work/leaks" | tr '\n' ' '): $(grep -E -h '198\.51\.100\.|2001:db8|10\.1\.[12]\.[13]|fd01:|203\.0\.113\.9' $(cat "$work/leaks") | head -n 5)"
fi
grep -q 'GET /Data/IP/ip.asp' "$work/site1/varnoket-site.access.log" || fail "the access log holds no requests at all"
grep -q 'GET /Data/IP/ip.asp' "$work/haproxy/haproxy.log" || fail "HAProxy's log holds no requests at all"

echo "PASS: own address for each client (IPv4, IPv6) through HAProxy, over HTTP and HTTPS, and directly over HTTPS;"
echo "  forged headers refused, trusted hop believed, port 8081 for HAProxy alone; beside a hung server answered within"
echo "  $hung_longest s; 2000 of 2000 answered with a server killed;"
echo "  the office's 1000 presses from one address all answered in $office_seconds s; a flood had $flood_answered answers"
echo "  and $limited refusals in $(printf %.1f "$flood_seconds") s while a quiet client was answered 10 of 10;"
echo "  beside 4100 slow connections ($(cat "$work/load/slow")), another client had 100 of 100, p99 $beside_p99 ms;"
echo "  TLS 1.2 and 1.3 only, HSTS on HTTPS alone; $worker_user; no address in any log"
