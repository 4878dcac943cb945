#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a real X server, in a namespace with a local network
# whose web site takes the request and never answers: 判断网络 is pressed, and
# while the report waits, 退出 ends the program within a second, with code 0,
# and the helper it started goes with it.
# Usage: exitsmoke.sh PROGRAM SILENT_SITE PORT
set -euo pipefail
program=$1
silent_site=$2
port=$3
export QT_QPA_PLATFORM=xcb

pid=""
site=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$site" ] && kill "$site" 2>/dev/null
}
trap cleanup EXIT
source "$(dirname "$0")/smoke-lib.sh"

coproc SITE { exec "$silent_site" "$port"; }
site=$SITE_PID
read -r -t 10 ready <&"${SITE[0]}" && [ "$ready" = listening ] || fail "the silent site did not start"

"$program" &
pid=$!
wid=$(main_window) || fail "no window titled Varnoket1.01 within 10 s"

# 判断网络 has the focus; then the report waits on the site.
xdotool key --window "$wid" space
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the program ended during the report"
# What the program started (the reader of the proxy settings): gone with it.
children_of() {
    for stat in /proc/[0-9]*/stat; do
        awk -v parent="$1" '{ sub(/.*\) /, ""); if ($2 == parent) print FILENAME }' "$stat" 2>/dev/null
    done | sed 's|/proc/\([0-9]*\)/stat|\1|'
}
children=$(children_of "$pid")
[ -n "$children" ] || fail "the program started no helper to read the proxy settings"
# 退出, by the pointer: the report button, disabled, has given up the focus.
xdotool mousemove --window "$wid" 301 156 click 1
start=$(date +%s%N)
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
done
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
kill -0 "$pid" 2>/dev/null && fail "still running 2 s after 退出 was pressed during the report"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "exit code $status after 退出"
[ "$elapsed_ms" -lt 1000 ] || fail "ended ${elapsed_ms} ms after 退出, not within 1 s"
for child in $children; do
    [ ! -d "/proc/$child" ] || [ "$(awk '{ sub(/.*\) /, ""); print $1 }' "/proc/$child/stat" 2>/dev/null)" = Z ] \
        || fail "the program left process $child behind: $(tr '\0' ' ' <"/proc/$child/cmdline")"
done
echo "PASS: 退出 during a report that waits on a silent site ended the program after ${elapsed_ms} ms with code 0," \
    "its helper with it"
