#!/bin/bash
# Installs what is needed, builds everything and runs all tests: once as built
# for users (with the memcheck run of the report path), once more built with
# AddressSanitizer and UndefinedBehaviorSanitizer.
# The tests that change links and routes need root, for network namespaces:
# as another user they skip with a message; in CI (CI=true) they must run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure --parallel "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNOKET_SANITIZE=ON
cmake --build build-asan --parallel "$jobs"
ctest --test-dir build-asan --output-on-failure --parallel "$jobs"
