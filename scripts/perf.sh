#!/bin/sh
# Builds (if needed) the program and daduzo-sim, then runs scripts/whole_program.py perf.
# Needs root or the capability for port 80 (see the README); loopback only.
#   scripts/perf.sh ARGS...     (scripts/whole_program.py perf --help lists them)
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
build_targets daduzo daduzo-sim
exec python3 scripts/whole_program.py perf "$@"
