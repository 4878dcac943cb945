#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the real program as a client of a Wayland compositor that draws no
# frames and has no XWayland (run under with-weston.sh): it stays on Wayland
# with a title bar of its own, says so, and lives on.
# Usage: ownframesmoke.sh PROGRAM
set -euo pipefail
program=$1
work=$(mktemp -d)
pid=""
cleanup() {
    stop_process "$pid"
    rm -rf "$work" || true
}
trap cleanup EXIT
source "$(dirname "$0")/smoke-lib.sh"

"$program" >"$work/program.log" 2>&1 &
pid=$!
watch_log program "$work/program.log"
await "the program to say it draws its own title bar" grep -q 'title bar of its own' "$work/program.log" \
    || fail "no frame of its own"
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the program ended"
echo "PASS (weston without XWayland): on Wayland with a title bar of its own, alive"
