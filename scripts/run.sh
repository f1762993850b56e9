#!/bin/sh
# Builds and runs Daduzo. Without a config.ini of your own (DADUZO_CONFIG_DIR),
# it runs against the bundled simulated call centre.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ ! -x build/src/app/daduzo ]; then
  echo "The desktop program is not built yet." >&2
  exit 1
fi
exec build/src/app/daduzo
