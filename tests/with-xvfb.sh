#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on an X server of its own (Xvfb, 1024 x 768, 24 bits), with a
# cookie of its own. The server picks its display number itself and says which
# (-displayfd): two tests that start together can never pick the same one, as
# they can with a number chosen from the lock files before the server starts.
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

# The server loads every cookie of its file, whatever display an entry names;
# clients find theirs by the number, added once it is known.
cookie=$(mcookie)
export XAUTHORITY=$xvfb_dir/authority
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -auth "$XAUTHORITY" \
    3>"$xvfb_dir/display" >"$xvfb_dir/xvfb.log" 2>&1 &
xvfb=$!
watch_log "Xvfb" "$xvfb_dir/xvfb.log"
displayed() { kill -0 "$xvfb" 2>/dev/null && grep -qx '[0-9]*' "$xvfb_dir/display"; }
await "Xvfb to say its display number" displayed
export DISPLAY=:$(cat "$xvfb_dir/display")
xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"

status=0
"$@" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || show_logs
exit "$status"
