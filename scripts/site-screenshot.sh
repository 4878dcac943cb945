#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Serves the bundled site on loopback and takes a picture of its home page, as
# the program opens it, with headless Chromium (Debian's package, installed here
# when missing). A maintainer's tool: the picture shows how the page looks with
# its style sheet, script and security headers, with a long value as well.
# Usage: scripts/site-screenshot.sh [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
output=${1:-docs/site-home.png}

if ! command -v chromium >/dev/null; then
    [ "$(id -u)" -eq 0 ] && sudo="" || sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends chromium
fi
scripts/install-deps.sh

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
scripts/site.sh "127.0.0.1:$port" >/dev/null &
site=$!
profile=$(mktemp -d)
trap 'kill "$site" 2>/dev/null; wait "$site" 2>/dev/null || true; rm -rf "$profile"' EXIT
scripts/wait-for-site.sh "127.0.0.1:$port"

# The program's own link, then a value far longer than any version.
long=$(printf 'Kestrune%.0s' $(seq 60))
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox) # Chromium will not start as root otherwise
mkdir -p "$(dirname "$output")"
timeout 60 chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" "${sandbox[@]}" \
    --window-size=800,500 --screenshot="$output" "http://127.0.0.1:$port/?qq=Kestrune1.01$long" 2>/dev/null
echo "wrote $output"
