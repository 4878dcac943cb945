#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command in a network namespace of its own with a local network (veth
# v0, 192.0.2.10/24, a default route through 192.0.2.1) and nothing behind it:
# as root directly, as anyone else through a user namespace. Exits 77 (skipped)
# when the kernel allows neither, but in CI, where it fails.
# Usage: isolated.sh COMMAND [ARGUMENT...]
set -euo pipefail

if [ -z "${VARNOKET_ISOLATED:-}" ]; then
    flags=(--net)
    [ "$(id -u)" -eq 0 ] || flags=(--user --map-root-user --net)
    if ! unshare "${flags[@]}" true 2>/dev/null; then
        echo "cannot make a network namespace (root, or unprivileged user namespaces, are needed)"
        [ "${CI:-}" = true ] && exit 1
        exit 77
    fi
    exec env VARNOKET_ISOLATED=1 unshare "${flags[@]}" "$0" "$@"
fi

ip link set lo up
ip link add v0 type veth peer name v1
ip link set v0 up
ip link set v1 up
ip addr add 192.0.2.10/24 dev v0
ip route add default via 192.0.2.1
exec "$@"
