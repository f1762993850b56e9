# Sourced by the scripts that run a built program: configures the build folder
# on first use (installing what is missing) and builds the named targets.
#   . scripts/lib/build.sh; build_targets daduzo daduzo-sim
BUILD_DIR=${BUILD_DIR:-build}
export BUILD_DIR

build_targets() {
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    ./scripts/install-deps.sh
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$BUILD_DIR" --target "$@" >/dev/null
}
