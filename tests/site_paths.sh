#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/site.sh serves the site from a checkout whose path holds a blank,
# an "&", a "|" and a double quote, and answers the address page there.
# Usage: site_paths.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/varnoket-paths.XXXXXX")
pid=""
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [ -f "$work/site.log" ] && cat "$work/site.log"
    exit 1
}

checkout="$work/my sites & more | \"old\""
mkdir -p "$checkout/scripts"
cp -r "$source_dir/site" "$checkout/site"
cp "$source_dir/scripts/site.sh" "$source_dir/scripts/fill-template.sh" "$checkout/scripts/"

# A port that nothing listens on now (bash's /dev/tcp fails at once there).
port=""
for candidate in $(shuf -i 20000-60000 -n 20); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
        port=$candidate
        break
    fi
done
[ -n "$port" ] || fail "no free port found"

TMPDIR="$checkout" "$checkout/scripts/site.sh" "127.0.0.1:$port" >"$work/site.log" 2>&1 &
pid=$!
answer=""
for _ in $(seq 100); do
    if { exec 3<>"/dev/tcp/127.0.0.1/$port"; } 2>/dev/null; then
        printf 'GET /Data/IP/ip.asp HTTP/1.0\r\nHost: site\r\n\r\n' >&3
        answer=$(timeout 5 cat <&3 || true)
        exec 3<&-
        break
    fi
    kill -0 "$pid" 2>/dev/null || fail "site.sh ended"
    sleep 0.1
done
[[ "$answer" == "HTTP/1.1 200 OK"* ]] || fail "no answer from the site served from '$checkout': $answer"
[[ "$answer" == *$'\r\n\r\n127.0.0.1' ]] || fail "the address page answered: $answer"
echo "PASS: served from '$checkout', its temporary folder there too"
