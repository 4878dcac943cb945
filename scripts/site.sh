#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Serves site/ with nginx on the given address until this script is stopped.
# Usage: scripts/site.sh [HOST:PORT]
set -eu

listen="${1:-127.0.0.1:18080}"
site="$(cd "$(dirname "$0")/../site" && pwd)"
root="$site/www"
runtime="$(mktemp -d "${TMPDIR:-/tmp}/varnoket-site.XXXXXX")"
trap 'rm -rf "$runtime"' EXIT
mkdir -p "$runtime/server.d" "$runtime/http.d"

"$(dirname "$0")/fill-template.sh" "$site/nginx.conf.in" LISTEN="$listen" SITE="$site" ROOT="$root" RUNTIME="$runtime" \
    > "$runtime/nginx.conf"

nginx=$(command -v nginx || echo /usr/sbin/nginx)
# As root nginx would hand its temporary folders to "nobody"; they stay root's.
user=()
[ "$(id -u)" -eq 0 ] && user=(-g "user root root;")
echo "Serving $root on http://$listen/"
"$nginx" -e "$runtime/error.log" -p "$runtime" -c "$runtime/nginx.conf" "${user[@]}" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$runtime"' EXIT INT TERM
wait "$pid"
