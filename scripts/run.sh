#!/bin/sh
# Installs what is missing, builds and runs Daduzo.
#
#   ./scripts/run.sh                            against the bundled simulated call centre
#   DADUZO_HOME=~/.config/daduzo ./scripts/run.sh   in a folder with a config.ini of your own
#   xvfb-run -a ./scripts/run.sh                on a machine without a display
#   DADUZO_BRIDGE=1 ./scripts/run.sh            the simulator's events through daduzo-bridge
#                                               and nats-server (127.0.0.1:4222), as in a
#                                               call centre with many desks (docs/NATS.md)
#
# Against the simulator, daduzo-sim listens on 127.0.0.1, ports 5038 (AMI) and 80
# (web service): the program's own ports, as Serv holds no port for the AMI. The
# program runs in build/sim-home, which holds the simulator's config.ini (agents
# 1001-1003, password 1234). The simulator stops when the program ends.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "Run it under a virtual X server:  xvfb-run -a ./scripts/run.sh" >&2
  exit 2
fi

home=""
if [ -n "${DADUZO_HOME:-}" ]; then
  home=$(cd "$DADUZO_HOME" 2>/dev/null && pwd) || {
    echo "run.sh: DADUZO_HOME=$DADUZO_HOME is not a folder." >&2
    exit 2
  }
  if [ ! -r "$home/config.ini" ]; then
    echo "run.sh: no readable config.ini in $home (see README, \"Configuring a workstation\")." >&2
    exit 2
  fi
fi

./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" --target daduzo daduzo-sim
daduzo="$root/$BUILD_DIR/src/app/daduzo"

if [ -n "$home" ]; then
  echo "Running Daduzo in $home" >&2
  cd "$home"
  exec "$daduzo"
fi

# The simulated call centre, in the background for as long as the program runs.
home="$root/$BUILD_DIR/sim-home"
mkdir -p "$home"
chmod 700 "$home"
sim_log="$home/daduzo-sim.log"
if [ -n "${DADUZO_BRIDGE:-}" ]; then
  set -- --nats 4222
else
  set --
fi
"$root/$BUILD_DIR/tools/sim/daduzo-sim" "$@" >"$sim_log" 2>&1 &
sim_pid=$!
# shellcheck disable=SC2317 # called by the trap
stop_sim() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
}
trap stop_sim EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Ready when it prints its ports; gone if it could not bind them.
tries=0
until grep -q "^daduzo-sim: AMI on" "$sim_log" 2>/dev/null; do
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    wait "$sim_pid" 2>/dev/null || true
    cat "$sim_log" >&2
    echo >&2
    echo "run.sh: the simulated call centre could not start: it needs 127.0.0.1 ports 5038" >&2
    echo "(AMI) and 80 (web service), the ports the program talks to." >&2
    if grep -q "Permission denied" "$sim_log"; then
      cat >&2 <<MSG
Port 80 needs root. Run this script as root (sudo ./scripts/run.sh), or let the
simulator bind low ports once (again after each rebuild):
  sudo setcap cap_net_bind_service=+ep $BUILD_DIR/tools/sim/daduzo-sim
MSG
    elif grep -q "in use" "$sim_log"; then
      cat >&2 <<MSG
Another program holds the port (another daduzo-sim, an Asterisk, a web server);
stop it. To see which:  ss -ltnp 'sport = :5038 or sport = :80'
MSG
    fi
    exit 1
  fi
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ]; then
    echo "run.sh: daduzo-sim did not report ready within 10 s; see $sim_log" >&2
    exit 1
  fi
  sleep 0.1
done
cat "$sim_log" >&2

cp tools/sim/config.ini "$home/config.ini"
if [ -n "${DADUZO_BRIDGE:-}" ]; then
  # Workstation user ws2001, password daduzo-sim, enciphered as UserSrv/PassSrv are.
  printf 'Nats:=nats://127.0.0.1:4222\r\nUserNats:=dBP9tXOyRMU=\r\nPassNats:=ZwGr8DnsabBqDc+FQ4NEwQ==\r\n' >>"$home/config.ini"
fi
chmod 600 "$home/config.ini"
echo "Running Daduzo in $home against the simulator (agent 1001, password 1234)." >&2
status=0
(cd "$home" && "$daduzo") || status=$?
exit "$status"
