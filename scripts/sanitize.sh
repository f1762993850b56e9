#!/bin/sh
# Builds everything with a sanitizer and runs the whole test suite under it.
#   ./scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer
#   ./scripts/sanitize.sh thread    ThreadSanitizer
set -eu
cd "$(dirname "$0")/.."
KIND=${1:?usage: sanitize.sh address|thread}
./scripts/install-deps.sh --tests
BUILD_DIR=${BUILD_DIR:-build-$KIND}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDADUZO_SANITIZE="$KIND" \
  -DDADUZO_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/scripts/tsan.supp}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/scripts/lsan.supp}
cd "$BUILD_DIR"
ctest --output-on-failure --no-tests=error -LE asterisk -j "$(nproc)" --timeout 600
