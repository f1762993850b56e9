#!/bin/sh
# Builds (if needed) and runs the simulated call centre, daduzo-sim, in the
# foreground; Ctrl-C stops it. Every argument goes to daduzo-sim, e.g.
#   scripts/run-sim.sh --http-port 8080 --seed 42
# The defaults are the real ports, 5038 (AMI) and 80 (web service), on 127.0.0.1.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
build_targets daduzo-sim
exec "$BUILD_DIR/tools/sim/daduzo-sim" "$@"
