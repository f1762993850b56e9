#!/bin/sh
# Fails when a tracked C++ file differs from the repository's .clang-format.
# With --fix, reformats them instead.
set -eu
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null 2>&1 || ./scripts/install-deps.sh
files=$(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  # shellcheck disable=SC2086
  clang-format -i $files
  exit 0
fi
bad=""
for f in $files; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad="$bad $f"
done
if [ -n "$bad" ]; then
  echo "Not formatted (run ./scripts/check-format.sh --fix):$bad" >&2
  exit 1
fi
