#!/bin/sh
# Builds the fuzz targets with clang (ASan + UBSan) and runs each one for a
# bounded time, starting from the committed seed corpora.
#   ./scripts/fuzz.sh            30 s per target
#   ./scripts/fuzz.sh 3600       an hour per target
#   ./scripts/fuzz.sh 60 config  one target
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
SECONDS_PER_TARGET=${1:-30}
ONLY=${2:-}
BUILD_DIR=${BUILD_DIR:-build-fuzz}
CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDADUZO_FUZZ=ON >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
status=0
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  target=${name%_fuzz}
  [ -n "$ONLY" ] && [ "$ONLY" != "$target" ] && continue
  corpus="$BUILD_DIR/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target: ${SECONDS_PER_TARGET}s"
  # New inputs go to the build folder; the committed seeds stay small.
  if ! "$BUILD_DIR/fuzz/$name" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=1024 \
      -max_len=65536 -timeout=10 -print_final_stats=1 "$corpus" "fuzz/corpus/$target" \
      >"$BUILD_DIR/$target.log" 2>&1; then
    echo "FAILED: $target (see $BUILD_DIR/$target.log)"; tail -40 "$BUILD_DIR/$target.log"; status=1
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$BUILD_DIR/$target.log" | tr '\n' ' '; echo
  fi
done
exit $status
