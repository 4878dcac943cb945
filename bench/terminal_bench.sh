#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# One report in a terminal (varnoket --report, as a whole process) against
# its floor: curl -s of the same page plus ip route show default, as two
# processes, on loopback in a namespace of the benchmark's own (isolated.sh)
# with the bundled site; the runs interleaved, the medians compared. Then
# where the report's time goes before its request, from one run under strace.
# Usage: terminal_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$1
runs=${2:-21}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
program=$build/app/varnoket

site_host=$(sed -n 's/^SITE_HOST:[A-Z]*=//p' "$build/CMakeCache.txt")
case "$site_host" in
127.*:*) ;;
*) echo "terminal report: SITE_HOST is $site_host, not on loopback: left out"; exit 0 ;;
esac
url="http://$site_host/Data/IP/ip.asp"
"$source_dir/scripts/site.sh" "$site_host" >/dev/null &
site=$!
trap 'kill "$site" 2>/dev/null; wait "$site" 2>/dev/null || true' EXIT
"$source_dir/scripts/wait-for-site.sh" "$site_host"
"$program" --report >/dev/null || { echo "the report failed"; exit 1; }

# Milliseconds that a command takes, as a whole: elapsed COMMAND...
elapsed() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null
    local end=$EPOCHREALTIME
    echo "$(( (${end/./} - ${start/./}) ))"
}
floor() {
    curl -s "$url" && ip route show default
}
median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
reports=()
floors=()
for _ in $(seq "$runs"); do
    reports+=("$(elapsed "$program" --report)")
    floors+=("$(elapsed floor)")
done
report_us=$(printf '%s\n' "${reports[@]}" | median)
floor_us=$(printf '%s\n' "${floors[@]}" | median)
printf '%-44s %9s %9s %7s\n' "terminal report, median of $runs" "µs" "floor µs" ratio
printf '%-44s %9d %9d %7.2f\n' "varnoket --report vs curl -s + ip route" "$report_us" "$floor_us" \
    "$(awk -v a="$report_us" -v b="$floor_us" 'BEGIN { print a / b }')"

# Before the request: exec, the helper started, the site asked (strace slows each step alike).
if command -v strace >/dev/null; then
    log=$(mktemp)
    strace --seccomp-bpf -f -ttt -qq -e trace=execve,connect,exit_group -o "$log" "$program" --report >/dev/null
    awk -v port="${site_host##*:}" '
        /execve\(/ && !start { start = $2 }
        /execve\(.*varnoket-proxy/ && !helper { helper = $2 }
        /sun_path=.*nscd/ && helper { answered = $2 }
        $0 ~ "sin_port=htons\\(" port "\\)" && !request { request = $2 }
        /exit_group/ { end = $2 }
        END {
            printf "under strace (its seccomp filter: the traced calls alone stop): from exec, the helper started at %.1f ms,\n", (helper - start) * 1000
            printf "the request sent at %.1f ms, the program ended at %.1f ms\n", (request - start) * 1000, (end - start) * 1000
        }' "$log"
    rm -f "$log"
fi
