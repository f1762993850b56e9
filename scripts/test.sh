#!/bin/sh
# Installs what is missing, builds everything and runs the whole test suite.
# The tests against a real Asterisk (label "asterisk") run by scripts/test-asterisk.sh.
# Exit code: the tests' verdict.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --tests
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
cd "$BUILD_DIR"
ctest --output-on-failure --no-tests=error -LE asterisk -j "$(nproc)" --timeout 300
