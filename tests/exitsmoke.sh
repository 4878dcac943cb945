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
work=$(mktemp -d)
cleanup() {
    stop_process "$pid"
    stop_process "$site"
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/smoke-lib.sh"

coproc SITE { exec "$silent_site" "$port"; }
site=$SITE_PID
read -r -t "$wait_seconds" ready <&"${SITE[0]}" && [ "$ready" = listening ] || fail "the silent site did not start"

"$program" >"$work/program.log" 2>&1 &
pid=$!
watch_log program "$work/program.log"
wid=$(main_window) || fail "no window titled Varnoket1.01"

# 判断网络 has the focus; then the report waits on the site, which says so
# once it holds the request.
xdotool key --window "$wid" space
read -r -t "$wait_seconds" held <&"${SITE[0]}" && [ "$held" = accepted ] \
    || fail "the report's request did not reach the silent site within $wait_seconds s"
kill -0 "$pid" 2>/dev/null || fail "the program ended during the report"
# What the program started (the reader of the proxy settings): gone with it.
children=$(pgrep -P "$pid") || fail "the program started no helper to read the proxy settings"
# 退出, by the pointer: the report button, disabled, has given up the focus.
xdotool mousemove --window "$wid" 301 156 click 1
start=$(date +%s%N)
ended() { ! kill -0 "$pid" 2>/dev/null; }
await "the program to end after 退出" ended || fail "still running $wait_seconds s after 退出 was pressed during the report"
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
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
