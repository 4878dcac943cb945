#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on an X server of its own (Xvfb, 1024 x 768, 24 bits), with a
# cookie of its own, on a display number that no other server can take.
#
# The number is claimed by the server itself, by its lock file
# /tmp/.X<n>-lock, made in one atomic step, which the other servers
# (weston's and mutter's XWayland among them) respect; one that finds the
# number taken when it starts ends at once, and the next free one is tried.
# Neither "xvfb-run -a" (which looks for a free number, then starts a server
# that may find it taken, and fails) nor "Xvfb -displayfd" (which takes no
# lock, and tests the number by binding an abstract socket, free in every
# other network namespace) keeps two tests that start together off the same
# number: the second server then takes over the first one's socket file and
# its compiled keymap.
# Usage: with-xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail
source "$(dirname "$0")/smoke-lib.sh"

xvfb_dir=$(mktemp -d "${TMPDIR:-/tmp}/varnoket-xvfb.XXXXXX")
xvfb=""
stop_xvfb() {
    stop_process "$xvfb"
    rm -rf "$xvfb_dir"
}
trap stop_xvfb EXIT

cookie=$(mcookie)
export XAUTHORITY=$xvfb_dir/authority
watch_log Xvfb "$xvfb_dir/xvfb.log"
# Up once it answers; a server that has ended will not.
answers() {
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb has ended"; return 0; }
    xdpyinfo >/dev/null
}
# From a number of its own: tests that start together try different ones first.
first=$((20 + $$ % 900))
started=""
for n in $(seq "$first" 999) $(seq 20 $((first - 1))); do
    [ -e "/tmp/.X$n-lock" ] && continue
    export DISPLAY=:$n
    : >"$XAUTHORITY"
    xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"
    # -noreset: the server stays as it is between one client and the next.
    Xvfb "$DISPLAY" -noreset -screen 0 1024x768x24 -nolisten tcp -auth "$XAUTHORITY" >"$xvfb_dir/xvfb.log" 2>&1 &
    xvfb=$!
    await "Xvfb to answer on $DISPLAY" answers || fail "Xvfb did not start"
    if kill -0 "$xvfb" 2>/dev/null; then
        started=yes
        break
    fi
    wait "$xvfb" 2>/dev/null || true
    xvfb=""
    # Taken in the meantime, by a server that started first: the next one.
    grep -q 'already active' "$xvfb_dir/xvfb.log" || fail "Xvfb ended at start"
done
[ -n "$started" ] || fail "no free X display number between 20 and 999"
# For a test that takes the server away.
export VARNOKET_XVFB_PID=$xvfb

status=0
"$@" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || show_logs
exit "$status"
