#!/usr/bin/env bash
# Builds everything and runs the whole test suite with ctest, headless.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh --tests
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs" --timeout 300
