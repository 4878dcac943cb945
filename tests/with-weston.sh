#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command as a Wayland client of a headless weston without XWayland:
# the compositor draws no frames and there is no X server to go to.
# Usage: with-weston.sh COMMAND [ARGUMENT...]
set -euo pipefail
socket=varnoket-wl-$$
log=$(mktemp)
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 >"$log" 2>&1 &
weston=$!
trap 'kill "$weston" 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { echo "weston did not start: $(tail -n 5 "$log")"; exit 1; }
unset DISPLAY
export WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland
status=0
"$@" || status=$?
exit "$status"
