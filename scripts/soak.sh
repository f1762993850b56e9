#!/bin/sh
# Builds (if needed) the program and daduzo-sim, then runs scripts/whole_program.py soak.
# Needs root or the capability for port 80 (see the README); loopback only.
#   scripts/soak.sh [MINUTES] [ARGS...]   (default 30 minutes; whole_program.py soak --help)
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
build_targets daduzo daduzo-sim
case "${1:-}" in
  [0-9]*) minutes=$1; shift; set -- --minutes "$minutes" "$@" ;;
esac
exec python3 scripts/whole_program.py soak "$@"
