#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command as a Wayland client of a headless weston without XWayland:
# the compositor draws no frames and there is no X server to go to.
# Usage: with-weston.sh COMMAND [ARGUMENT...]
set -euo pipefail
source "$(dirname "$0")/smoke-lib.sh"
# A name of its own, in the test's own runtime folder.
socket=varnoket-wl-$$
log=$(mktemp)
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 >"$log" 2>&1 &
weston=$!
trap 'stop_process "$weston"; rm -f "$log"' EXIT
watch_log weston "$log"
await "weston's socket" test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start"
unset DISPLAY
export WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland
status=0
"$@" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || show_logs
exit "$status"
