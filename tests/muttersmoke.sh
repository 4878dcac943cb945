#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the real program as GNOME runs it, on GNOME's own compositor (mutter,
# headless, with a virtual monitor), in the session desktop-session.sh gives
# and a namespace from isolated.sh. Mutter draws no frames for Wayland
# windows: with XWayland (MODE xwayland) the program shows itself there,
# where mutter frames it, offers no maximise, and every press on the title
# bar leaves it alive, unmaximised and 347 x 181; its error box is modal; the
# title bar's close button ends it with code 0. Without XWayland (MODE
# wayland) it stays on Wayland with a title bar of its own.
# Usage: muttersmoke.sh PROGRAM MODE
set -euo pipefail
program=$1
mode=$2
work=$(mktemp -d)
pid=""
mutter=""
cleanup() {
    stop_process "$pid"
    stop_process "$mutter"
    rm -rf "$work" || true
}
trap cleanup EXIT
source "$(dirname "$0")/smoke-lib.sh"

export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
unset DISPLAY XAUTHORITY QT_QPA_PLATFORM
options=(--headless --wayland --virtual-monitor 1024x768 --wayland-display=varnoket-mutter)
[ "$mode" = wayland ] && options+=(--no-x11)
HOME=$work mutter "${options[@]}" >"$work/mutter.log" 2>&1 &
mutter=$!
watch_log mutter "$work/mutter.log"
await "mutter's socket" test -S "$XDG_RUNTIME_DIR/varnoket-mutter" || fail "mutter did not start"
environment=(WAYLAND_DISPLAY=varnoket-mutter)

if [ "$mode" = wayland ]; then
    env "${environment[@]}" "$program" >"$work/program.log" 2>&1 &
    pid=$!
    watch_log program "$work/program.log"
    await "the program to say it draws its own title bar" grep -q 'title bar of its own' "$work/program.log" \
        || fail "no frame of its own"
    sleep 2
    kill -0 "$pid" 2>/dev/null || fail "the program ended on mutter"
    echo "PASS (mutter without XWayland): on Wayland with a title bar of its own, alive"
    exit 0
fi

await "mutter's XWayland" grep -q 'Using public X11 display' "$work/mutter.log" || fail "mutter started no XWayland"
xwayland=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$work/mutter.log")
await "XWayland's authority file" ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* || fail "no XWayland authority file"
authority=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* | head -n 1)
inner() { DISPLAY=$xwayland XAUTHORITY=$authority "$@"; }

# As GNOME starts it.
env "${environment[@]}" DISPLAY="$xwayland" XAUTHORITY="$authority" "$program" >"$work/program.log" 2>&1 &
pid=$!
watch_log program "$work/program.log"
wid=$(main_window) || fail "no window through XWayland"
grep -q 'through XWayland' "$work/program.log" || fail "the program did not say it chose XWayland"
read -r x y w h < <(geometry)
[ "${w}x$h" = 347x181 ] || fail "size ${w}x$h"
actions=$(inner xprop -id "$wid" _NET_WM_ALLOWED_ACTIONS)
[[ "$actions" != *MAXIMIZE* ]] || fail "mutter offers to maximise: $actions"
top=$(inner xprop -id "$wid" _NET_FRAME_EXTENTS | sed -n 's/.* = [0-9]*, [0-9]*, \([0-9]*\), .*/\1/p')
[ "${top:-0}" -gt 0 ] || fail "mutter put no frame around the window"
title_y=$((y - top / 2))

click() {
    inner xdotool mousemove --sync "$1" "$2" click "${3:-1}"
    sleep 0.3
}
# Across the title bar, short of its buttons at the right end, and a double click.
for px in $(seq $((x + 2)) 16 $((x + w - 60))); do
    click "$px" "$title_y"
    unchanged "a press on the title bar at $px"
    read -r x y w h < <(geometry)
    title_y=$((y - top / 2))
done
inner xdotool mousemove --sync $((x + w / 2)) "$title_y" click --repeat 2 --delay 80 1
sleep 0.4
unchanged "a double click on the title"
read -r x y w h < <(geometry)

expect_modal_error_box "$x" "$y"
box=$(error_box) || fail "the error box went before it was answered"
inner xdotool windowactivate --sync "$box" key Return 2>/dev/null || inner xdotool key --window "$box" Return
box_gone() { ! find_window '^Varnoket$' && sleep 0.3 && ! find_window '^Varnoket$'; }
await "the error box to close" box_gone || fail "the error box did not close"

# 退出 ends it.
click $((x + 301)) $((y + 156))
expect_clean_exit "退出"
echo "PASS (mutter with XWayland): through XWayland, framed by mutter without maximise, 347x181 after every press, modal error box, closed with 0"
