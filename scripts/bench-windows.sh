#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build's benchmark table under Wine (bench/windows_bench.sh):
# builds both platforms, then measures on Xvfb in a namespace of its own.
# Usage: scripts/bench-windows.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-windows.sh --no-package
cmake -S . -B build -G Ninja
cmake --build build --parallel "$(nproc)" --target varnoket

# Where the Windows programs find their DLLs: MinGW's runtime, Qt's, curl's.
dll_path=(--dll-path "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
          --dll-path /usr/x86_64-w64-mingw32/lib)
IFS=';' read -r -a prefixes <<<"$(sed -n 's/^VARNOKET_WINDOWS_PREFIX:[A-Z]*=//p' build-windows/CMakeCache.txt)"
for prefix in "${prefixes[@]}"; do
    dll_path+=(--dll-path "$prefix/bin")
done
tests/isolated.sh tests/desktop-session.sh --no-bus tests/with-xvfb.sh \
    tests/with-wine.sh "${dll_path[@]}" --locale zh_CN.UTF-8 --unix \
    bench/windows_bench.sh "$PWD/build-windows" "$PWD/build" "${1:-21}"
