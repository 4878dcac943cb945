#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is needed, builds everything and runs all tests: once as built
# for users (with the memcheck run of the report path), once more built with
# AddressSanitizer and UndefinedBehaviorSanitizer, and with clang's libFuzzer
# for the parsers' fuzz targets, each of which fuzzes for a short time; then
# the Windows build (scripts/build-windows.sh, its packages included) and its
# tests under Wine.
# The tests that change links and routes run in network namespaces: root makes
# them directly, any other user through a user namespace. In CI (CI=true) none
# may skip, and as root the suite runs once more as an unprivileged user.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

if [ "$(id -u)" -eq 0 ] && [ "$(stat -c %a /dev/net/tun 2>/dev/null)" = 600 ]; then
    # The modem tests open tun links as any user, as Debian's udev rules allow;
    # a machine without udev (a container) leaves the device root's alone.
    chmod 0666 /dev/net/tun
fi

cmake -S . -B build -G Ninja
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure --parallel "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNOKET_SANITIZE=ON
cmake --build build-asan --parallel "$jobs"
ctest --test-dir build-asan --output-on-failure --parallel "$jobs"
# The fuzz targets replay their corpus and fuzz for 30 s each, side by
# side; what they find fails the run (scripts/fuzz.sh fuzzes for longer).
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 -DVARNOKET_SANITIZE=ON \
    -DVARNOKET_FUZZ=ON
cmake --build build-fuzz --parallel "$jobs" --target fuzz_targets
ctest --test-dir build-fuzz --output-on-failure --parallel "$jobs"

if [ "$(id -u)" -eq 0 ] && [ "${CI:-}" = true ]; then
    # Once more as a contributor without root would run it: in a copy of the
    # tree that user owns, the namespace tests through user namespaces.
    copy=$(mktemp -d "${TMPDIR:-/tmp}/varnoket-unprivileged.XXXXXX")
    trap 'rm -rf "$copy"' EXIT
    { git ls-files -z --cached --others --exclude-standard; printf '.git\0'; } | tar --null -T - -cf - | tar -xf - -C "$copy"
    chown -R nobody:nogroup "$copy"
    chmod 0755 "$copy"
    runuser -u nobody -- sh -c "cd '$copy' && cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        && cmake --build build --parallel $jobs && ctest --test-dir build --output-on-failure --parallel $jobs"
fi

# Windows: cross-built with MinGW (Qt and curl once, into a cache outside the
# tree), packaged, and tested under Wine.
scripts/build-windows.sh
ctest --test-dir build-windows --output-on-failure --parallel "$jobs"
