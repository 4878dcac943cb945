#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is needed, builds, and prints the benchmark table: the program's
# costs as ratios against floors measured in the same run. Takes a minute or so.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --parallel "$(nproc)" --target varnoket_bench worstbody_bench stall_bench growth_bench dualstack_bench watch_bench varnoket
# As a desktop starts programs: a session bus, a home and a runtime folder of
# their own, for the program and for the floors alike.
export QT_QPA_PLATFORM=xcb
tests/desktop-session.sh tests/with-xvfb.sh build/bench/varnoket_bench
echo
tests/desktop-session.sh tests/with-xvfb.sh build/bench/worstbody_bench
echo
tests/desktop-session.sh tests/with-xvfb.sh build/bench/stall_bench
echo
tests/desktop-session.sh tests/with-xvfb.sh build/bench/growth_bench
echo
tests/desktop-session.sh build/bench/dualstack_bench
echo
tests/desktop-session.sh tests/with-xvfb.sh build/bench/watch_bench
echo
tests/isolated.sh tests/desktop-session.sh --no-bus bench/terminal_bench.sh build
