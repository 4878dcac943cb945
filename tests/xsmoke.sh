#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the real program on a real X server (run under xvfb-run, in the session
# that desktop-session.sh gives it): the window maps with its exact title and
# size, closes from its exit button with code 0, and leaves nothing in the home
# folder.
set -euo pipefail
program=$1
home=$HOME
export QT_QPA_PLATFORM=xcb
[ -z "$(find "$home" -mindepth 1)" ] || { echo "FAIL: the home folder is not empty to begin with"; exit 1; }

fail() {
    echo "FAIL: $*"
    kill "$pid" 2>/dev/null || true
    exit 1
}

"$program" &
pid=$!

wid=""
for _ in $(seq 100); do
    wid=$(xdotool search --name '^Varnoket1\.01$' 2>/dev/null | head -n 1) || true
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "no window titled Varnoket1.01 within 10 s"

title=$(xprop -id "$wid" _NET_WM_NAME)
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = "Varnoket1.01"' ] || fail "title: $title"
size=$(xwininfo -id "$wid" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$size" = "347x181" ] || fail "size: $size"

# Tab twice from the report button reaches the exit button; space presses it.
xdotool key --window "$wid" Tab Tab space
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "still running 10 s after pressing exit"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit code $status"

left=$(find "$home" -mindepth 1)
[ -z "$left" ] || fail "files left in the home folder: $left"
echo "PASS: mapped as Varnoket1.01, $size, closed with exit code 0, home folder untouched"
