#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's picture of the real program with a finished report: in a
# network namespace of its own (a local network with a default route, and the
# bundled site on loopback), under Xvfb, the report button pressed by xdotool,
# the window captured with ImageMagick (installed here when missing). LANG
# picks the window's language, as a desktop's locale does (default: the
# program's own Chinese). With "changed", the default route goes once the
# report has ended, and the picture shows the line that says so.
# Usage: scripts/screenshot.sh [OUTPUT.png [LANG [changed]]]   (default: site/www/screenshot.png zh_CN.UTF-8)
set -euo pipefail
cd "$(dirname "$0")/.."
output=$(realpath -m "${1:-site/www/screenshot.png}")
language=${2:-zh_CN.UTF-8}
change=${3:-}

if [ -z "${VARNOKET_ISOLATED:-}" ]; then
    scripts/install-imagemagick.sh
    scripts/install-deps.sh
    cmake -S . -B build -G Ninja
    cmake --build build --target varnoket
    exec tests/isolated.sh "$0" "$output" "$language" "$change"
fi

site_host=$(sed -n 's/^SITE_HOST:[A-Z]*=//p' build/CMakeCache.txt)
scripts/site.sh "$site_host" >/dev/null &
site=$!
session=$(mktemp -d)
trap 'kill "$site" 2>/dev/null; wait "$site" 2>/dev/null || true; rm -rf "$session"' EXIT
scripts/wait-for-site.sh "$site_host"

unset LANGUAGE LC_ALL LC_MESSAGES
export HOME=$session XDG_RUNTIME_DIR=$session QT_QPA_PLATFORM=xcb LANG=$language
mkdir -p "$(dirname "$output")"
dbus-run-session -- xvfb-run -a -s "-screen 0 640x480x24" bash -c '
    build/app/varnoket &
    program=$!
    for _ in $(seq 100); do
        wid=$(xdotool search --name "^Varnoket1\.01$" 2>/dev/null | head -n 1) && [ -n "$wid" ] && break
        sleep 0.1
    done
    sleep 0.5
    # The report button: left 104, top 144, 75 by 25.
    xdotool mousemove --window "$wid" 141 156 click 1
    sleep 1
    if [ "$2" = changed ]; then
        ip route del default
        sleep 1
    fi
    # Away from the buttons, so that none is drawn hovered.
    xdotool mousemove 600 460
    sleep 0.3
    /usr/bin/import -window "$wid" "$1"
    kill "$program"
' screenshot "$output" "$change"
echo "wrote $output"
