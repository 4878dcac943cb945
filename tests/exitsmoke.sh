#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a real X server (under with-xvfb.sh), in a namespace
# with a local network whose web site takes the request and never answers:
# 判断网络 is pressed, and while the report waits, 退出 ends the program within
# a second, with code 0, and the helper it started goes with it (MODE exit).
# Or the X server goes while the report waits on proxy settings that never
# come (MODE lost-display, a PAC file the silent site never serves, under
# strace): Qt ends the program from inside exit(), with code 1, and nothing
# the report thread still uses is freed or closed under it, so the sanitizers
# report nothing and no call of the program fails on a closed descriptor.
# Usage: exitsmoke.sh PROGRAM SILENT_SITE PORT [MODE]
set -euo pipefail
program=$1
silent_site=$2
port=$3
mode=${4:-exit}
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

launch=("$program")
if [ "$mode" = lost-display ]; then
    export http_proxy="pac+http://127.0.0.1:$port/proxy.pac"
    launch=(strace -f -qq -o "$work/strace.log" -e trace=desc,network "$program")
    # LeakSanitizer cannot work under ptrace; AddressSanitizer's own checks still run.
    [ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
fi
"${launch[@]}" >"$work/program.log" 2>&1 &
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
if [ "$mode" = lost-display ]; then
    program_pid=$(pgrep -P "$pid") || fail "strace started no program"
    children=$(pgrep -P "$program_pid") || fail "the program started no helper to read the proxy settings"
    # Logging out, or the X server dying: Qt's connection to it breaks.
    kill -KILL "$VARNOKET_XVFB_PID"
    ended() { ! kill -0 "$pid" 2>/dev/null; }
    await "the program to end after its X server went" ended || fail "still running after its X server went"
    status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" -ne 0 ] || fail "exit code 0 after the X server went"
    ! grep -E 'Sanitizer|runtime error' "$work/program.log" || fail "a sanitizer report as the program ended"
    ! grep 'EBADF' "$work/strace.log" || fail "a call on a closed descriptor as the program ended"
    for child in $children; do
        await "the helper $child to end" test ! -d "/proc/$child" || fail "the helper $child outlived the program"
    done
    echo "PASS: the X server gone during a proxy lookup: the program ended with code $status, no sanitizer report," \
        "no call on a closed descriptor, its helper with it"
    exit 0
fi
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
