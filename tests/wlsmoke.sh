#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the real program on Wayland, under weston nested in Xvfb (run under
# with-xvfb.sh, in the session desktop-session.sh gives, in a namespace from
# isolated.sh), started as a Wayland session starts it (MODE session: the
# session's type, and a user who asks for Wayland) or as a client of weston
# started from a console (MODE display: WAYLAND_DISPLAY alone). Weston draws
# no frames for Wayland windows, so the program must show itself through
# XWayland, where weston frames it: the title, the window class, the fixed
# size; every press on the title bar leaves it alive, unmaximised and
# 347 x 181; while its error box is up the main window takes no clicks; the
# title bar's close button ends it with code 0.
# Usage: wlsmoke.sh PROGRAM [MODE]
set -euo pipefail
program=$1
mode=${2:-session}
outer=$DISPLAY
work=$(mktemp -d)
pid=""
cleanup() {
    stop_process "$pid"
    stop_process "${weston:-}"
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/smoke-lib.sh"

# No panel: nothing of the shell's own under a press that misses.
printf '[shell]\npanel-position=none\n' >"$work/weston.ini"
weston --config="$work/weston.ini" --backend=x11-backend.so --width=800 --height=600 --socket=varnoket-wl \
    --idle-time=0 --xwayland >"$work/weston.log" 2>&1 &
weston=$!
watch_log weston "$work/weston.log"
await "weston's socket" test -S "$XDG_RUNTIME_DIR/varnoket-wl" || fail "weston did not start"
await "weston's XWayland" grep -q 'xserver listening on display' "$work/weston.log" || fail "weston started no XWayland"
xwayland=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log")
weston_window() { xwininfo -root -tree | awk '/"Weston Compositor/ { print $1; exit }' | grep .; }
await "weston's window on the X server" weston_window || fail "weston's window did not appear"
output=$(weston_window)
read -r ox oy _ < <(geometry_of "$output")

session=(WAYLAND_DISPLAY=varnoket-wl DISPLAY="$xwayland")
case "$mode" in
# As a Wayland session starts it, and as a user who asks for Wayland.
session) session+=(XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland) ;;
# As weston started from a console, or nested, leaves it: no session type.
display) ;;
*) fail "unknown mode $mode" ;;
esac
env -u XDG_SESSION_TYPE -u QT_QPA_PLATFORM "${session[@]}" "$program" >"$work/program.log" 2>&1 &
pid=$!
watch_log program "$work/program.log"
inner() { DISPLAY=$xwayland "$@"; }
wid=$(main_window) || fail "no window through XWayland"

[ "$(inner xprop -id "$wid" _NET_WM_NAME)" = '_NET_WM_NAME(UTF8_STRING) = "Varnoket1.01"' ] || fail "title"
# What the desktop matches against the entry's StartupWMClass.
[ "$(inner xprop -id "$wid" WM_CLASS)" = 'WM_CLASS(STRING) = "varnoket", "Varnoket"' ] || fail "window class"
read -r x y w h < <(geometry)
[ "${w}x$h" = 347x181 ] || fail "size ${w}x$h"

click() { # at a point of weston's screen
    xdotool mousemove --sync $((ox + $1)) $((oy + $2)) click "${3:-1}"
    sleep 0.4
}

# The pointer comes into weston's screen from outside it, as a hand would
# bring it, so that weston follows it from then on.
xdotool mousemove --sync $((ox + 900)) $((oy + 700))
sleep 0.2
xdotool mousemove --sync $((ox + 790)) $((oy + 590))
sleep 0.5

# Across the title bar, short of the close button at its right end, then a
# double click on the title.
title_y=$((y - 13))
for px in $(seq $((x + 2)) 12 $((x + w - 30))); do
    click "$px" "$title_y"
    unchanged "a press on the title bar at $px"
done
xdotool mousemove --sync $((ox + x + w / 2)) $((oy + title_y)) click --repeat 2 --delay 80 1
sleep 0.4
unchanged "a double click on the title"
read -r x y w h < <(geometry)

expect_modal_error_box "$x" "$y"
# Its one button, OK, sits at its bottom right.
box=$(error_box) || fail "the error box went before it was answered"
read -r bx by bw bh < <(inner geometry_of "$box")
click $((bx + bw - 47)) $((by + bh - 22))
box_gone() { ! find_window '^Varnoket$' && sleep 0.3 && ! find_window '^Varnoket$'; }
await "the error box to close" box_gone || fail "the error box did not close"

grep -q 'through XWayland' "$work/program.log" || fail "the program did not say it chose XWayland"

# The close button, at the title bar's right end, ends the program.
click $((x + w - 8)) $((y - 13))
expect_clean_exit "the close button"
echo "PASS ($mode): on weston through XWayland: titled, 347x181, every title-bar press harmless, modal error box," \
    "closed with 0"
