#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The parsers' fuzz targets under libFuzzer, built with clang 14, AddressSanitizer
# and UndefinedBehaviorSanitizer in build-fuzz/ (built first when needed).
#   scripts/fuzz.sh                                 lists the targets
#   scripts/fuzz.sh TARGET SECONDS [OPTION...]      fuzzes TARGET from its corpus; what
#                                                   it finds goes to build-fuzz/tests/fuzz/TARGET.run/
#   scripts/fuzz.sh --replay TARGET FILE|FOLDER...  runs each input through TARGET once
# A finding (a sanitizer's report, a broken promise, a crash, an input slower
# than 10 s or one that takes 2 GiB) fails the command. JOBS (default: every
# CPU) bounds the build.
set -euo pipefail
cd "$(dirname "$0")/.."

targets() {
    for source in tests/fuzz/fuzz_*.cpp; do
        basename "$source" .cpp
    done
}

usage() {
    echo "usage: $0 [TARGET SECONDS [LIBFUZZER-OPTION...] | --replay TARGET FILE|FOLDER...]" >&2
    exit 64
}

known() {
    targets | grep -x -- "$1" >/dev/null || { echo "$0: no target $1; the targets are:" >&2; targets >&2; exit 64; }
}

build() {
    command -v clang++-14 >/dev/null || { echo "$0: clang++-14 is needed (scripts/install-deps.sh installs it)" >&2; exit 69; }
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 \
        -DVARNOKET_SANITIZE=ON -DVARNOKET_FUZZ=ON >/dev/null
    cmake --build build-fuzz --parallel "${JOBS:-$(nproc)}" --target "$1" >/dev/null
}

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

if [ $# -eq 0 ]; then
    targets
    exit 0
fi
if [ "$1" = --replay ]; then
    [ $# -ge 3 ] || usage
    target=$2
    shift 2
    known "$target"
    inputs=()
    for input in "$@"; do
        if [ -d "$input" ]; then
            while IFS= read -r -d '' file; do inputs+=("$file"); done < <(find "$input" -type f -print0 | sort -z)
        elif [ -f "$input" ]; then
            inputs+=("$input")
        else
            echo "$0: $input: no such file or folder" >&2
            exit 66
        fi
    done
    [ ${#inputs[@]} -gt 0 ] || { echo "$0: no inputs to replay" >&2; exit 66; }
    build "$target"
    exec "build-fuzz/tests/fuzz/$target" "${inputs[@]}"
fi
[ $# -ge 2 ] || usage
target=$1 seconds=$2
shift 2
known "$target"
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || usage
build "$target"
exec tests/fuzz/run-target.sh "build-fuzz/tests/fuzz/$target" "$seconds" "build-fuzz/tests/fuzz/$target.run" \
    "tests/fuzz/corpus/$target" "$@"
