#!/bin/sh
# Builds (if needed) the program and daduzo-sim, then runs scripts/whole_program.py perf.
# Needs root or the capability for port 80 (see the README); loopback only.
#   scripts/perf.sh ARGS...     (scripts/whole_program.py perf --help lists them)
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  ./scripts/install-deps.sh
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" --target daduzo daduzo-sim >/dev/null
export BUILD_DIR
exec python3 scripts/whole_program.py perf "$@"
