#!/bin/sh
# Runs the tests against a real Asterisk 23.4.1 (tests/asterisk, ctest label
# "asterisk"), building Asterisk first if this machine has not got it yet
# (../shared/asterisk/build.sh, cached in ~/.cache/daduzo-asterisk).
#   DADUZO_ASTERISK_SOURCE   folder of build.sh and the source archive
#   DADUZO_ASTERISK_PREFIX   an Asterisk already installed there instead
set -eu
cd "$(dirname "$0")/.."
source_dir=${DADUZO_ASTERISK_SOURCE:-../shared/asterisk}
if [ -n "${DADUZO_ASTERISK_PREFIX:-}" ]; then
  prefix=$DADUZO_ASTERISK_PREFIX
elif [ -x "$source_dir/build.sh" ]; then
  prefix=$("$source_dir/build.sh")
else
  echo "No Asterisk: set DADUZO_ASTERISK_SOURCE to the folder of build.sh" >&2
  exit 1
fi
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target asterisk_tests -j "$(nproc)"
cd "$BUILD_DIR"
DADUZO_ASTERISK_PREFIX=$prefix ctest --output-on-failure --no-tests=error -L asterisk --timeout 300
