#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build under Wine (run through with-wine.sh --unix, on Xvfb, in a
# namespace of isolated.sh's with the bundled site on nginx), each figure
# against a floor run under the same Wine in the same prefix, the runs
# interleaved and the medians compared:
# - start-up to the first painted window, and resident memory (the working
#   set Wine reports) 2 s after it, against a minimal Qt window cross-built
#   the same way;
# - a report in the terminal (varnoket.exe --report under Wine) against the
#   same report of the Linux build, in the same namespace, from the same site.
# Usage: windows_bench.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR [RUNS]
set -euo pipefail
windows=$1
linux=$2
runs=${3:-21}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

site_host=$(sed -n 's/^SITE_HOST:[A-Z]*=//p' "$windows/CMakeCache.txt")
case "$site_host" in
127.*:*) ;;
*) echo "SITE_HOST is $site_host, not on loopback: left out"; exit 0 ;;
esac
"$source_dir/scripts/site.sh" "$site_host" >/dev/null &
site=$!
trap 'kill "$site" 2>/dev/null; wait "$site" 2>/dev/null || true' EXIT
"$source_dir/scripts/wait-for-site.sh" "$site_host"

# Milliseconds that a command takes, as a whole: elapsed COMMAND...
elapsed() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    local end=$EPOCHREALTIME
    echo "$(( (${end/./} - ${start/./}) / 1000 ))"
}
median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
# Interleaved runs of two commands, each given as a function: their medians.
compare() { # RUNS FIRST SECOND
    local first=() second=()
    for _ in $(seq "$1"); do
        first+=("$(elapsed "$2")")
        second+=("$(elapsed "$3")")
    done
    echo "$(printf '%s\n' "${first[@]}" | median) $(printf '%s\n' "${second[@]}" | median)"
}
row() { # WHAT OURS FLOOR UNIT [GOAL]
    local ratio
    ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')
    printf '| %s | %s %s | %s %s | %s |' "$1" "$2" "$4" "$3" "$4" "$ratio"
    [ -z "${5:-}" ] || printf ' ≤ %s%s |' "$5" "$(awk -v r="$ratio" -v g="$5" 'BEGIN { if (r > g) printf " missed" }')"
    echo
}

program() { "$WINE" "$windows/startup_probe.exe"; }
minimal() { "$WINE" "$windows/minimal_window.exe"; }
windows_report() { "$WINE" "$windows/varnoket.exe" --report; }
linux_report() { "$linux/app/varnoket" --report; }
# Once each, so that every run finds Wine's files in the page cache.
program >/dev/null 2>&1
minimal >/dev/null 2>&1
windows_report >/dev/null || { echo "the report under Wine failed"; exit 1; }
linux_report >/dev/null || { echo "the Linux report failed"; exit 1; }

echo "| measure under Wine | ours (median) | floor (median) | ratio | goal |"
echo "| --- | --- | --- | --- | --- |"
read -r ours floor < <(compare "$runs" program minimal)
row "start-up to first painted window vs minimal Qt window (median of $runs)" "$ours" "$floor" ms 1.05

idle_runs=$(( (runs + 3) / 4 ))
memory=()
floor_memory=()
for _ in $(seq "$idle_runs"); do
    memory+=("$(VARNOKET_IDLE_MS=2000 program | tr -d '\r')")
    floor_memory+=("$(VARNOKET_IDLE_MS=2000 minimal | tr -d '\r')")
done
row "resident memory 2 s after the first paint vs minimal Qt window (median of $idle_runs)" \
    "$(printf '%s\n' "${memory[@]}" | median)" "$(printf '%s\n' "${floor_memory[@]}" | median)" KiB 1.05

read -r ours floor < <(compare "$runs" windows_report linux_report)
row "varnoket.exe --report under Wine vs varnoket --report on Linux (median of $runs)" "$ours" "$floor" ms
