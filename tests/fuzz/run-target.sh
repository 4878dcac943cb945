#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes one target built with libFuzzer for SECONDS, from its corpus in the
# tree, which is read and never written: the inputs it finds go to WORK/new,
# a finding to WORK/findings, and a finding fails the run.
# Usage: run-target.sh TARGET SECONDS WORK CORPUS [LIBFUZZER-OPTION...]
set -euo pipefail
target=$1 seconds=$2 work=$3 corpus=$4
shift 4
rm -rf "$work"
mkdir -p "$work/new" "$work/findings"
# A slow input (10 s) and a swelling one (2 GiB) are findings too.
exec "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$@" "$work/new" "$corpus"
