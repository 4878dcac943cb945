#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the real program on a real X server (run under xvfb-run, in the session
# that desktop-session.sh gives it), with no window manager or with the one
# named: the window maps with its exact title and size, its frame centred on
# the screen and its icon in every size, closes from its exit button with code
# 0, and leaves nothing in the home folder.
# Usage: xsmoke.sh PROGRAM [WINDOW_MANAGER]
set -euo pipefail
program=$1
window_manager=${2:-}
home=$HOME
export QT_QPA_PLATFORM=xcb
[ -z "$(find "$home" -mindepth 1)" ] || { echo "FAIL: the home folder is not empty to begin with"; exit 1; }

pid=""
wm_home=$(mktemp -d)
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    rm -rf "$wm_home"
}
trap cleanup EXIT

source "$(dirname "$0")/smoke-lib.sh"

if [ -n "$window_manager" ]; then
    # The window manager keeps its files in a home of its own.
    HOME=$wm_home "$window_manager" >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "$window_manager did not start within 10 s"
fi

"$program" &
pid=$!

wid=$(main_window) || fail "no window titled Varnoket1.01 within 10 s"

title=$(xprop -id "$wid" _NET_WM_NAME)
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = "Varnoket1.01"' ] || fail "title: $title"
size=$(xwininfo -id "$wid" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$size" = "347x181" ] || fail "size: $size"

# The frame (the client area and what the window manager puts around it) is
# centred, not the client area alone.
read -r screen_width screen_height < <(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
centred=""
for _ in $(seq 50); do
    read -r x y w h < <(geometry_of "$wid")
    extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
    IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
    dx=$((2 * (x - left) + w + left + right - screen_width))
    dy=$((2 * (y - top) + h + top + bottom - screen_height))
    if [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ]; then
        centred=yes
        break
    fi
    sleep 0.1
done
[ -n "$centred" ] || fail "frame not centred: client at $x,$y, frame extents ${extents:-none}, on ${screen_width}x$screen_height"

# The icon gains its other sizes once the window is on screen.
all_sizes="Icon (16 x 16) Icon (22 x 22) Icon (24 x 24) Icon (32 x 32) Icon (48 x 48) Icon (64 x 64) Icon (128 x 128) Icon (256 x 256) "
for _ in $(seq 50); do
    icons=$(xprop -len 4000000 -id "$wid" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
    [ "$icons" = "$all_sizes" ] && break
    sleep 0.1
done
[ "$icons" = "$all_sizes" ] || fail "window icon sizes: $icons"

# Tab twice from the report button reaches the exit button; space presses it.
if [ -n "$window_manager" ]; then
    xdotool windowactivate --sync "$wid"
    xdotool key Tab Tab space
else
    xdotool key --window "$wid" Tab Tab space
fi
expect_clean_exit "pressing exit"

left=$(find "$home" -mindepth 1)
[ -z "$left" ] || fail "files left in the home folder: $left"
echo "PASS: mapped as Varnoket1.01, $size, frame centred${window_manager:+ under $window_manager}, icon in 8 sizes, closed with exit code 0, home folder untouched"
