#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the real program on a real X server (run under with-xvfb.sh, in the session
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
work=$(mktemp -d)
cleanup() {
    stop_process "$pid"
    stop_process "${wm:-}"
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/smoke-lib.sh"

if [ -n "$window_manager" ]; then
    # The window manager keeps its files in a home of its own.
    mkdir "$work/wm-home"
    HOME=$work/wm-home "$window_manager" >"$work/wm.log" 2>&1 &
    wm=$!
    watch_log "$window_manager" "$work/wm.log"
    managed() { xprop -root _NET_SUPPORTING_WM_CHECK | grep 'window id'; }
    await "$window_manager to manage the screen" managed || fail "$window_manager did not start"
fi

# Started as a parent that ignores SIGCHLD would start it: the program must
# not hand that on, nor keep it (its children would be reaped behind its back).
env --ignore-signal=CHLD "$program" >"$work/program.log" 2>&1 &
pid=$!
watch_log program "$work/program.log"

wid=$(main_window) || fail "no window titled Varnoket1.01"

title=$(xprop -id "$wid" _NET_WM_NAME)
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = "Varnoket1.01"' ] || fail "title: $title"
size=$(xwininfo -id "$wid" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$size" = "347x181" ] || fail "size: $size"

# The frame (the client area and what the window manager puts around it) is
# centred, not the client area alone.
read -r screen_width screen_height < <(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
centred() {
    local x y w h extents left right top bottom
    read -r x y w h < <(geometry_of "$wid")
    extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
    IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
    local dx=$((2 * (x - left) + w + left + right - screen_width))
    local dy=$((2 * (y - top) + h + top + bottom - screen_height))
    echo "client at $x,$y, frame extents ${extents:-none}, on ${screen_width}x$screen_height"
    [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ]
}
await "the frame to be centred" centred || fail "frame not centred"

# The icon gains its other sizes once the window is on screen.
all_sizes="Icon (16 x 16) Icon (22 x 22) Icon (24 x 24) Icon (32 x 32) Icon (48 x 48) Icon (64 x 64) Icon (128 x 128) Icon (256 x 256) "
icon_sizes() { xprop -len 4000000 -id "$wid" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' '; }
all_icons() { [ "$(icon_sizes)" = "$all_sizes" ] || { icon_sizes; return 1; }; }
await "the icon in every size" all_icons || fail "window icon sizes: $(icon_sizes)"

ignored=$(awk '/^SigIgn:/ { print $2 }' "/proc/$pid/status")
(( (16#$ignored & 16#10000) == 0 )) || fail "SIGCHLD is left ignored (SigIgn $ignored)"

# Idle, the window holds only what showing it needs: no libcurl loaded, no
# report thread (a thread of the program's own name besides the main one), no
# proxy settings' helper. All of them start at the first press.
sleep 1
! grep -q 'libcurl' "/proc/$pid/maps" || fail "libcurl is loaded before the first press"
own_threads=$(grep -cx "$(cat "/proc/$pid/comm")" /proc/"$pid"/task/*/comm | awk -F: '{ n += $NF } END { print n }')
[ "$own_threads" -eq 1 ] || fail "$own_threads threads of the program's own before the first press: $(cat /proc/"$pid"/task/*/comm | tr '\n' ' ')"
children=$(awk -v parent="$pid" '{ sub(/.*\) /, ""); if ($2 == parent) print FILENAME }' /proc/[0-9]*/stat 2>/dev/null || true)
[ -z "$children" ] || fail "children before the first press: $children"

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
echo "PASS: mapped as Varnoket1.01, $size, frame centred${window_manager:+ under $window_manager}, icon in 8 sizes, idle with nothing loaded ahead, closed with exit code 0, home folder untouched"
