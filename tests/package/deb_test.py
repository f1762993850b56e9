#!/usr/bin/env python3
"""Builds the Debian package from a build folder, unpacks it and runs what it
holds: daduzo-check --help, then the packaged simulator with the packaged
program (through its launcher, offscreen) and the packaged check against it,
as installed: AMI on port 5038 and the web service on port 80 of Serv, on a
loopback address of the test's own."""

import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77
EXPECTED_FILES = [
    "./usr/bin/daduzo", "./usr/bin/daduzo-launch", "./usr/bin/daduzo-credentials",
    "./usr/bin/daduzo-check", "./usr/bin/daduzo-sim", "./usr/bin/daduzo-bridge",
    "./usr/bin/daduzo-server", "./usr/lib/systemd/system/daduzo-server.service",
    "./usr/lib/systemd/system/daduzo-bridge.service",
    "./usr/share/applications/daduzo.desktop",
    "./usr/share/icons/hicolor/scalable/apps/daduzo.svg",
] + [f"./usr/share/man/man1/{c}.1" for c in
     ("daduzo", "daduzo-launch", "daduzo-credentials", "daduzo-check", "daduzo-sim",
      "daduzo-bridge", "daduzo-server")]


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def run(args, **kw):
    print("$ " + " ".join(args), flush=True)
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


def stats(address):
    with urllib.request.urlopen(f"http://{address}/sim/stats", timeout=2) as reply:
        return json.load(reply)["scripts"]


def start_sim(binary):
    """The packaged simulator on the first free 127.0.0.x (ports 5038 and 80)."""
    for x in range(200, 250):
        address = f"127.0.0.{x}"
        sim = subprocess.Popen([binary, "--address", address, "--call-interval", "0"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(50):
            if sim.poll() is not None:
                break  # the ports are taken there: next address
            try:
                stats(address)
                return sim, address
            except OSError:
                time.sleep(0.1)
        if sim.poll() is None:
            sim.kill()
            sim.wait()
    fail("the packaged daduzo-sim started on no address 127.0.0.200-249")


def write_config(path, sim_config, address):
    with open(sim_config, encoding="utf-8") as src:
        lines = src.read().splitlines()
    out = []
    for line in lines:
        if line.startswith("Serv:="):
            line = "Serv:=" + address
        if line.startswith(("Web:=", "WebDac:=")):
            continue  # a call would open a browser
        out.append(line)
    with open(path, "w", encoding="utf-8", newline="\r\n") as dst:
        dst.write("\n".join(out) + "\n")


def run_program(root, home, address):
    """Starts the packaged launcher offscreen and waits for the program's first
    status refresh and pause reasons, which follow its AMI login."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"))
    program = subprocess.Popen([os.path.join(root, "usr/bin/daduzo-launch")], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if program.poll() is not None:
                fail("the packaged program ended: " + program.stdout.read())
            asked = stats(address)
            if "cxGetAtendInfo.php" in asked and "cxListaPausa.php" in asked:
                print(f"the packaged program logged in and asked {sorted(asked)}", flush=True)
                return
            time.sleep(0.2)
        fail("the packaged program made no status refresh within 30 s")
    finally:
        program.send_signal(signal.SIGTERM)
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cpack", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--version", required=True)
    p.add_argument("--sim-config", required=True)
    a = p.parse_args()
    if os.geteuid() != 0:
        print("skipped: the packaged simulator needs root for port 80, as the program uses it")
        return SKIP

    with tempfile.TemporaryDirectory(prefix="daduzo_deb_") as work:
        run([a.cpack, "-G", "DEB", "--config", os.path.join(a.build, "CPackConfig.cmake"),
             "-B", os.path.join(work, "out")])
        deb = os.path.join(work, "out", f"daduzo_{a.version}_amd64.deb")
        if not os.path.isfile(deb):
            fail(f"no {deb}")

        info = run(["dpkg-deb", "-I", deb])
        print(info)
        depends = next((l for l in info.splitlines() if l.startswith(" Depends: ")), "")
        for needed in ("libqt6widgets6", "libcurl4", "libcpp-httplib", "libqt6svg6", "xdg-utils",
                       "libsqlite3-0", "libcrypt1", "adduser"):
            if needed not in depends:
                fail(f"{needed} is not among the dependencies: {depends}")
        contents = [l.split()[-1] for l in run(["dpkg-deb", "-c", deb]).splitlines()]
        missing = [f for f in EXPECTED_FILES if f not in contents]
        if missing:
            fail(f"the package lacks {missing}")

        root = os.path.join(work, "root")
        run(["dpkg-deb", "-x", deb, root])
        with open(os.path.join(root, "usr/share/applications/daduzo.desktop")) as entry:
            if "Exec=/usr/bin/daduzo-launch\n" not in entry.read():
                fail("the menu entry does not start /usr/bin/daduzo-launch")
        usage = run([os.path.join(root, "usr/bin/daduzo-check"), "--help"])
        if not usage.startswith("Usage: daduzo-check"):
            fail("daduzo-check --help said: " + usage)
        if "adduser --system" not in run(["dpkg-deb", "-I", deb, "postinst"]):
            fail("the postinst does not make daduzo-server's user")
        server = os.path.join(root, "usr/bin/daduzo-server")
        db = os.path.join(work, "server.db")
        run([server, "--db", db, "pause", "add", "1", "Almoço"])
        if run([server, "--db", db, "list"]) != "pause\t1\tAlmoço\n":
            fail("the packaged daduzo-server did not keep a pause reason")

        sim, address = start_sim(os.path.join(root, "usr/bin/daduzo-sim"))
        try:
            home = os.path.join(work, "home")
            os.makedirs(os.path.join(home, ".config", "daduzo"))
            config = os.path.join(home, ".config", "daduzo", "config.ini")
            write_config(config, a.sim_config, address)
            run_program(root, home, address)
            check = subprocess.run([os.path.join(root, "usr/bin/daduzo-check"), "--wait", "1",
                                    config], capture_output=True, text=True)
            print(check.stdout, flush=True)
            if check.returncode != 0:
                fail(f"the packaged daduzo-check exited {check.returncode}")
        finally:
            sim.send_signal(signal.SIGTERM)
            sim.wait(10)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
