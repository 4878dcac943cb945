#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Waits up to five seconds for a site started in the background
# (scripts/site.sh) to take connections on HOST:PORT; fails if it does not.
# Usage: scripts/wait-for-site.sh HOST:PORT
set -u
for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/${1%:*}/${1##*:}") 2>/dev/null && exit 0
    sleep 0.1
done
echo "the site on $1 takes no connections" >&2
exit 1
