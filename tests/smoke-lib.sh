# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the smoke tests that drive the real program on a display: sourced,
# with $pid the program's process id.

fail() {
    echo "FAIL: $*"
    exit 1
}

# Waits up to ten seconds for a command to succeed (a loaded machine may
# take a while to start a compositor).
await() {
    for _ in $(seq 100); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# The position and size of a window of the current display: x y width height.
geometry_of() {
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}

# The program ends within ten seconds of what was done ($1), with code 0.
expect_clean_exit() {
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "still running 10 s after $1"
    local status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "exit code $status after $1"
}

# Runs a command on the display the program is on; a script whose program is
# on a nested display (XWayland) defines it again.
inner() { "$@"; }

# The first visible window whose title matches $1, on the program's display.
find_window() {
    inner xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 | grep .
}

# The program's main window, once it is mapped (within ten seconds).
main_window() {
    await find_window '^Varnoket1\.01$' && find_window '^Varnoket1\.01$'
}

# Presses 判断网络 in the window at $1,$2 (the report fails: nothing serves the
# site where these tests run) and expects the error box, modal: 退出 takes no
# press while it is up. Needs click X Y, at a point of the program's display.
expect_modal_error_box() {
    click $(($1 + 141)) $(($2 + 156))
    await find_window '^Varnoket$' || fail "no error box after the failed report"
    click $(($1 + 301)) $(($2 + 156))
    kill -0 "$pid" 2>/dev/null || fail "the exit button was pressed through the error box"
}

# The position and size of the main window ($wid): x y width height.
geometry() {
    inner geometry_of "$wid"
}

# After what $1 says was done, the program is alive, its window 347 x 181 and
# not maximised (its log in $work/program.log says why, if not).
unchanged() {
    kill -0 "$pid" 2>/dev/null || fail "the program ended after $1: $(cat "$work/program.log")"
    read -r _ _ nw nh < <(geometry)
    [ "${nw}x$nh" = 347x181 ] || fail "size ${nw}x$nh after $1"
    ! inner xprop -id "$wid" _NET_WM_STATE | grep -q MAXIMIZED || fail "maximised after $1"
}
