#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on an X server of its own (Xvfb, 1024 x 768, 24 bits), with a
# cookie of its own, on a display number that no other server can take.
#
# The number is claimed the way X servers claim theirs, by the lock file
# /tmp/.X<n>-lock made in one atomic step (a hard link), which the other
# servers (weston's and mutter's XWayland among them) respect. Neither
# "xvfb-run -a" (which looks for a free number, then starts the server) nor
# "Xvfb -displayfd" (which takes no lock, and tests the number by binding an
# abstract socket, which is free in every other network namespace) keeps two
# tests that start together off the same number: the second server then
# takes over the first one's socket file and its compiled keymap.
# Usage: with-xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail
source "$(dirname "$0")/smoke-lib.sh"

xvfb_dir=$(mktemp -d "${TMPDIR:-/tmp}/varnoket-xvfb.XXXXXX")
xvfb=""
lock=""
stop_xvfb() {
    stop_process "$xvfb"
    [ -n "$lock" ] && rm -f "$lock"
    rm -rf "$xvfb_dir"
}
trap stop_xvfb EXIT

# A lock names the process that holds it, in ten columns; one whose process
# is gone holds nothing.
claim_display() {
    local n candidate holder
    candidate=$(mktemp /tmp/.tX-varnoket.XXXXXX)
    printf '%10d\n' $$ >"$candidate"
    for n in $(seq 20 999); do
        if ln "$candidate" "/tmp/.X$n-lock" 2>/dev/null; then
            rm -f "$candidate"
            display_number=$n
            return 0
        fi
        holder=$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null) || continue
        if [ -n "$holder" ] && [ ! -d "/proc/$holder" ] && rm -f "/tmp/.X$n-lock" 2>/dev/null \
            && ln "$candidate" "/tmp/.X$n-lock" 2>/dev/null; then
            rm -f "$candidate"
            display_number=$n
            return 0
        fi
    done
    rm -f "$candidate"
    return 1
}
claim_display || fail "no free X display number between 20 and 999"
lock=/tmp/.X$display_number-lock
export DISPLAY=:$display_number

cookie=$(mcookie)
export XAUTHORITY=$xvfb_dir/authority
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"
# -nolock: the lock is this script's, held for the server's life; -noreset:
# the server stays as it is between one client and the next.
Xvfb "$DISPLAY" -nolock -noreset -screen 0 1024x768x24 -nolisten tcp -auth "$XAUTHORITY" >"$xvfb_dir/xvfb.log" 2>&1 &
xvfb=$!
watch_log Xvfb "$xvfb_dir/xvfb.log"
# Up once it answers; a server that has ended will not.
answers() {
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb has ended"; return 0; }
    xdpyinfo >/dev/null
}
await "Xvfb to answer on $DISPLAY" answers || fail "Xvfb did not start"
kill -0 "$xvfb" 2>/dev/null || fail "Xvfb ended at start"
# For a test that takes the server away.
export VARNOKET_XVFB_PID=$xvfb

status=0
"$@" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || show_logs
exit "$status"
