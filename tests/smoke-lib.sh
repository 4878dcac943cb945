# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the tests that drive the real program on a display, and by the
# wrappers that start their display servers: sourced, with $pid the program's
# process id where there is one.

# The logs whose last lines a failure shows (the program's, the compositor's),
# so that a failing run's own output says what went wrong.
watched_logs=()
watch_log() { # NAME FILE
    watched_logs+=("$1" "$2")
}
show_logs() {
    local i
    for ((i = 0; i < ${#watched_logs[@]}; i += 2)); do
        echo "--- last lines of ${watched_logs[i]} (${watched_logs[i + 1]}):"
        tail -n 25 "${watched_logs[i + 1]}" 2>/dev/null || echo "(no log)"
    done
}

fail() {
    echo "FAIL: $*"
    show_logs
    exit 1
}

# A command that fails where no check expected it ends the script (set -e):
# say which, and show the logs, instead of ending in silence.
trap 'echo "FAIL: line $LINENO of $(basename "$0"): \"$BASH_COMMAND\" failed"; show_logs' ERR

# How long a wait may last before it is a failure. Nothing is timed by it, so
# it is generous: a loaded machine or a sanitized build may be slow to start a
# compositor or map a window.
wait_seconds=${VARNOKET_WAIT_SECONDS:-60}

# Waits until a command succeeds (await WHAT COMMAND...). When the time runs
# out it says, on standard error, what it waited for and what the command
# last printed, and returns 1.
await() {
    local what=$1
    shift
    local deadline=$((SECONDS + wait_seconds)) said
    while :; do
        said=$("$@" 2>&1) && return 0
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.1
    done
    echo "gave up after $wait_seconds s waiting for $what; the last try ($*) printed: ${said:-nothing}" >&2
    return 1
}

# Ends a process of the script's own and waits for it, so that nothing it
# does (a compositor writing its caches, say) outlives the test: SIGTERM, and
# SIGKILL if it is still there ten seconds on. For the cleanup traps.
stop_process() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || return 0
    local deadline=$((SECONDS + 10))
    while kill -0 "$1" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.05
    done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# The position and size of a window of the current display: x y width height.
geometry_of() {
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}

# The program ends after what was done ($1), with code 0.
expect_clean_exit() {
    ended() { ! kill -0 "$pid" 2>/dev/null; }
    await "the program to end after $1" ended || fail "still running $wait_seconds s after $1"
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

# The first visible window titled as $1 says, once there is one: a window
# manager may hide a window for a moment (mutter attaching a modal dialog
# to its parent), so a window is waited for, never looked for once.
await_window() {
    await "a window titled $1" find_window "$1" && find_window "$1"
}

# The program's main window, once it is mapped.
main_window() {
    await_window '^Varnoket1\.01$'
}

# The program's error box, once it is mapped; gone is when it stays gone
# (box_gone in the scripts that close it).
error_box() {
    await_window '^Varnoket$'
}

# Presses 判断网络 in the window at $1,$2 (the report fails: nothing serves the
# site where these tests run) and expects the error box, modal: 退出 takes no
# press while it is up. Needs click X Y, at a point of the program's display.
expect_modal_error_box() {
    click $(($1 + 141)) $(($2 + 156))
    local box
    box=$(error_box) || fail "no error box after the failed report"
    # Where the window manager leaves it, once it has placed it.
    settled() {
        local before
        before=$(inner geometry_of "$box") && sleep 0.3 && [ "$(inner geometry_of "$box")" = "$before" ]
    }
    await "the error box to settle" settled || fail "the error box kept moving"
    local bx by bw bh exit_x=$(($1 + 301)) exit_y=$(($2 + 156))
    read -r bx by bw bh < <(inner geometry_of "$box")
    # A box over 退出 takes the press itself (its OK button may be there):
    # nothing can reach 退出 past it, and there is nothing to press.
    if [ "$exit_x" -ge "$bx" ] && [ "$exit_x" -lt $((bx + bw)) ] && [ "$exit_y" -ge "$by" ] \
        && [ "$exit_y" -lt $((by + bh)) ]; then
        return 0
    fi
    click "$exit_x" "$exit_y"
    kill -0 "$pid" 2>/dev/null || fail "the exit button was pressed through the error box"
}

# The position and size of the main window ($wid): x y width height.
geometry() {
    inner geometry_of "$wid"
}

# After what $1 says was done, the program is alive, its window 347 x 181 and
# not maximised (its log in $work/program.log says why, if not).
unchanged() {
    kill -0 "$pid" 2>/dev/null || fail "the program ended after $1"
    read -r _ _ nw nh < <(geometry)
    [ "${nw}x$nh" = 347x181 ] || fail "size ${nw}x$nh after $1"
    ! inner xprop -id "$wid" _NET_WM_STATE | grep -q MAXIMIZED || fail "maximised after $1"
}
