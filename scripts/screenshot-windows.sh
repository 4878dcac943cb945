#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's picture of the Windows build under Wine with a finished
# report: in a network namespace of its own (a local network with a default
# route, and the bundled site on loopback), on Xvfb, Wine drawing the
# window's own title bar, the report button pressed by xdotool, the window
# captured with ImageMagick (installed here when missing).
# Usage: scripts/screenshot-windows.sh [OUTPUT.png]   (default: docs/screenshots/window-windows.png)
set -euo pipefail
cd "$(dirname "$0")/.."
output=$(realpath -m "${1:-docs/screenshots/window-windows.png}")

if [ -z "${VARNOKET_ISOLATED:-}" ]; then
    scripts/install-imagemagick.sh
    scripts/build-windows.sh
    exec tests/isolated.sh tests/desktop-session.sh --no-bus tests/with-xvfb.sh \
        tests/with-wine.sh --locale zh_CN.UTF-8 --unix "$0" "$output"
fi

site_host=$(sed -n 's/^SITE_HOST:[A-Z]*=//p' build-windows/CMakeCache.txt)
scripts/site.sh "$site_host" >/dev/null &
site=$!
work=$(mktemp -d)
trap 'kill "$site" "${program:-}" 2>/dev/null; wait "$site" 2>/dev/null || true; rm -rf "$work"' EXIT
scripts/wait-for-site.sh "$site_host"

# The program as the zip holds it; Wine draws the frame, as Windows would.
zip=$(realpath dist/varnoket-*-win64.zip)
(cd "$work" && cmake -E tar xf "$zip")
"$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
"$WINE" "$work/$(basename "$zip" .zip)/varnoket.exe" >/dev/null 2>&1 &
program=$!
for _ in $(seq 200); do
    wid=$(xdotool search --name "^Varnoket1\.01$" 2>/dev/null | head -n 1) && [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || { echo "no window"; exit 1; }
sleep 1
read -r x y < <(xwininfo -id "$wid" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } END { print x, y }')
read -r width height < <(xwininfo -id "$wid" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
# The report button, from the client area's corner (the frame's borders and
# title bar are the difference of the sizes).
border=$(( (width - 347) / 2 ))
caption=$(( height - 181 - border ))
xdotool mousemove $((x + border + 141)) $((y + caption + 156)) click 1
sleep 2
# Away from the buttons, so that none is drawn hovered.
xdotool mousemove 1000 740
sleep 0.5
mkdir -p "$(dirname "$output")"
/usr/bin/import -window "$wid" "$output"
echo "wrote $output"
