#!/bin/bash
# Installs what is needed, builds everything and runs all tests.
# The tests that change links and routes need root, for network namespaces:
# as another user they skip with a message; in CI (CI=true) they must run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --parallel
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
