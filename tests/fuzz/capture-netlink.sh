#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Captures the netlink targets' seeds from the running kernel, in a network
# namespace of its own with what the report tells apart: a local network
# with IPv4 and IPv6, a second link, a multipath default route, a route in
# another table, tentative and deprecated addresses; then the notifications
# of a change: a link going down and away, an address and a route removed.
# Usage: capture-netlink.sh NETLINKCAPTURE CORPUS-FOLDER
set -euo pipefail
if [ -z "${VARNOKET_CAPTURING:-}" ]; then
    flags=(--net)
    [ "$(id -u)" -eq 0 ] || flags=(--user --map-root-user --net)
    exec env VARNOKET_CAPTURING=1 unshare "${flags[@]}" "$0" "$@"
fi
ip link set lo up
ip link add v0 type veth peer name v1
ip link add d0 type veth peer name d1
for link in v0 v1 d0 d1; do ip link set "$link" up; done
sysctl -qw net.ipv6.conf.v0.accept_dad=0 2>/dev/null || true
ip addr add 192.0.2.10/24 dev v0
ip addr add 198.51.100.7/24 dev d0
ip -6 addr add 2001:db8::10/64 dev v0 nodad
ip -6 addr add 2001:db8::11/64 dev v0 nodad preferred_lft 0
ip -6 addr add 2001:db8:1::12/64 dev d0
ip route add default metric 50 nexthop via 192.0.2.1 dev v0 nexthop dev d0
ip route add default dev d0 table 100
ip -6 route add default via 2001:db8::1 dev v0
exec "$1" "$2" "ip route del default table 100; ip -6 addr del 2001:db8::11/64 dev v0; \
    ip addr add 192.0.2.20/24 dev v0; ip link set d0 down; ip link del d0"
