#!/bin/sh
# Installs every Debian 12 package the project needs to build, test and run.
# Idempotent and quiet when everything is already there. Needs root (or sudo).
#   ./scripts/install-deps.sh           what building and running the program needs
#   ./scripts/install-deps.sh --tests   and what only the tests need (lintian and
#                                       desktop-file-utils for the package's checks,
#                                       node, npm and the AMI client package of
#                                       tests/sim/ami-client)
set -eu

tests=false
for arg in "$@"; do
  case "$arg" in
    --tests) tests=true ;;
    *) echo "install-deps.sh: unknown option $arg (only --tests)" >&2; exit 2 ;;
  esac
done

PACKAGES="
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-svg-dev libgl-dev qt6-translations-l10n
  libcurl4-openssl-dev nlohmann-json3-dev libasio-dev libcpp-httplib-dev
  libsqlite3-dev libcrypt-dev
  nats-server libnats-dev
  xdg-utils fonts-dejavu-core python3 xvfb xauth
  dbus-daemon libxcb1-dev openbox
  clang libclang-rt-14-dev clang-format
  dpkg-dev file
  systemd
"

# The package's checks (tests/package): what a Debian administrator runs on it.
TEST_PACKAGES="lintian desktop-file-utils"
$tests && PACKAGES="$PACKAGES $TEST_PACKAGES"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

# node and npm run the simulator's third-party AMI client check. A machine that
# already has them (from another source, whose nodejs conflicts with Debian's
# npm) keeps its own.
if $tests && { ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; }; then
  missing="$missing nodejs npm"
fi

if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing:$missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

$tests || exit 0

# The AMI client package, pinned by its lock file; nothing to fetch once installed.
AMI_CLIENT="$(cd "$(dirname "$0")/.." && pwd)/tests/sim/ami-client"
if [ ! -f "$AMI_CLIENT/node_modules/asterisk-manager/package.json" ]; then
  echo "Installing the npm packages of $AMI_CLIENT" >&2
  (cd "$AMI_CLIENT" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
