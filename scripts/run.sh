#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is needed, builds the program, serves the bundled site on
# loopback and runs the program against it. The site stops with the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --target varnoket

site_host=$(sed -n 's/^SITE_HOST:[A-Z]*=//p' build/CMakeCache.txt)
case "$site_host" in
127.*:* | localhost:*)
    scripts/site.sh "$site_host" &
    site=$!
    trap 'kill "$site" 2>/dev/null; wait "$site" 2>/dev/null || true' EXIT
    # The window opens either way: without the site, its report says so.
    scripts/wait-for-site.sh "$site_host" || true
    ;;
*)
    echo "SITE_HOST is $site_host: not serving the bundled site" ;;
esac

build/app/varnoket "$@"
