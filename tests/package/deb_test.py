#!/usr/bin/env python3
"""Builds the Debian package from a build folder and checks it.
  deb_test.py lint ...   as a Debian administrator would before installing it:
      lintian (no error, no warning, no hardening hint; each override in the
      package commented), desktop-file-validate on the menu entry, the
      hardening of every binary (PIE, relro, bind-now, stack protector,
      fortify), and README.md's package facts against the package.
  deb_test.py run ...    unpacks it and runs what it holds: daduzo-check
      --help, then the packaged simulator with the packaged program (through
      its launcher, offscreen) and the packaged check against it, as
      installed: AMI on port 5038 and the web service on port 80 of Serv, on
      a loopback address of the test's own (needs root for port 80)."""

import argparse
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77
# lintian's list of the libc functions glibc fortifies.
HARDENED_FUNCTIONS = "/usr/share/lintian/data/binaries/hardened-functions"
EXPECTED_FILES = [
    "./usr/bin/daduzo", "./usr/bin/daduzo-launch", "./usr/bin/daduzo-credentials",
    "./usr/bin/daduzo-check", "./usr/bin/daduzo-sim", "./usr/bin/daduzo-bridge",
    "./usr/bin/daduzo-server", "./usr/lib/systemd/system/daduzo-server.service",
    "./usr/lib/systemd/system/daduzo-bridge.service",
    "./usr/share/applications/daduzo.desktop",
    "./usr/share/icons/hicolor/scalable/apps/daduzo.svg",
    "./usr/share/doc/daduzo/copyright", "./usr/share/doc/daduzo/changelog.gz",
] + [f"./usr/share/man/man1/{c}.1.gz" for c in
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


def build(cpack, build_dir, version, work):
    run([cpack, "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"),
         "-B", os.path.join(work, "out")])
    deb = os.path.join(work, "out", f"daduzo_{version}_amd64.deb")
    if not os.path.isfile(deb):
        fail(f"no {deb}")
    return deb


def overridden(root, tag):
    """The files the package's lintian overrides exempt from `tag`."""
    path = os.path.join(root, "usr/share/lintian/overrides/daduzo")
    if not os.path.exists(path):
        return set()
    with open(path, encoding="utf-8") as lines:
        return {m.group(1) for l in lines
                for m in [re.match(r"daduzo: " + re.escape(tag) + r" \[(\S+)\]", l)] if m}


def lintian(deb, root):
    """No error, no warning, no hardening hint; an override, if the package
    has any, with a comment above it saying why."""
    overrides = os.path.join(root, "usr/share/lintian/overrides/daduzo")
    # A comment stands for the overrides under it, up to the next blank line.
    comment = False
    with open(overrides if os.path.exists(overrides) else os.devnull, encoding="utf-8") as lines:
        for line in lines:
            line = line.strip()
            if line.startswith("#"):
                comment = True
            elif not line:
                comment = False
            elif not comment:
                fail(f"the lintian override {line!r} has no comment saying why")
    out = subprocess.run(["lintian", "--display-info", "--show-overrides", "--fail-on", "none",
                          deb], capture_output=True, text=True)
    print(out.stdout + out.stderr, flush=True)
    if out.returncode != 0:
        fail(f"lintian exited {out.returncode}")
    bad = [l for l in out.stdout.splitlines()
           if re.match(r"[EW]: ", l) or re.match(r"I: daduzo\S*: hardening-", l)]
    if bad:
        fail("lintian says:\n" + "\n".join(bad))


def desktop_entry(root):
    entry = os.path.join(root, "usr/share/applications/daduzo.desktop")
    out = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
    if out.returncode != 0 or out.stdout or out.stderr:
        fail("desktop-file-validate: " + out.stdout + out.stderr)
    with open(entry, encoding="utf-8") as f:
        text = f.read()
    if "Exec=/usr/bin/daduzo-launch %u\n" not in text:
        fail("the menu entry does not start /usr/bin/daduzo-launch with the link")
    if "MimeType=x-scheme-handler/tel;x-scheme-handler/callto;\n" not in text:
        fail("the menu entry does not handle tel: and callto: links")


def hardening(root):
    """What dpkg-buildflags' hardening gives each binary, read from the ELF."""
    bindir = os.path.join(root, "usr/bin")
    exempt = overridden(root, "hardening-no-fortify-functions")
    with open(HARDENED_FUNCTIONS, encoding="utf-8") as listing:
        fortifiable = {l.strip() for l in listing if l.strip() and not l.startswith("#")}
    for name in sorted(os.listdir(bindir)):
        path = os.path.join(bindir, name)
        with open(path, "rb") as f:
            if f.read(4) != b"\x7fELF":
                continue  # the launcher script
        header = run(["readelf", "-h", path])
        dynamic = run(["readelf", "-d", path])
        segments = run(["readelf", "-lW", path])
        symbols = run(["readelf", "--dyn-syms", "-W", path])
        missing = []
        if "DYN (Position-Independent Executable" not in header and "PIE" not in dynamic:
            missing.append("PIE")
        if "GNU_RELRO" not in segments:
            missing.append("relro")
        if "BIND_NOW" not in dynamic and not re.search(r"FLAGS(_1)?\s.*\bNOW\b", dynamic):
            missing.append("bind-now")
        if "__stack_chk_fail" not in symbols:
            missing.append("stack protector")
        # As lintian and hardening-check judge it: a binary that calls a libc
        # function glibc can fortify must call some fortified one.
        imported = set(re.findall(r"\sUND\s+(\w+)", symbols))
        fortified = {m.group(1) for f in imported for m in [re.match(r"__(\w+)_chk$", f)] if m}
        plain = sorted(imported & fortifiable)
        if plain and not fortified & fortifiable and f"usr/bin/{name}" not in exempt:
            missing.append(f"fortify ({', '.join(plain)} unfortified)")
        if missing:
            fail(f"{name} lacks: {', '.join(missing)}")
        print(f"{name}: PIE, relro, bind-now, stack protector, fortify ("
              f"{len(fortified & fortifiable)} fortified, {len(plain)} plain)", flush=True)


def copyright_names_dependencies(deb, root):
    """Every library the package depends on is named, with its licence, in the
    copyright file."""
    with open(os.path.join(root, "usr/share/doc/daduzo/copyright"), encoding="utf-8") as f:
        text = f.read()
    depends = run(["dpkg-deb", "-f", deb, "Depends"])
    for dependency in depends.split(","):
        name = dependency.split()[0]
        if not re.search(r"(?<![\w.+-])" + re.escape(name) + r"(?![\w.+-])", text):
            fail(f"the copyright file does not name {name}, a dependency of the package")


def lint(a):
    with tempfile.TemporaryDirectory(prefix="daduzo_deb_") as work:
        deb = build(a.cpack, a.build, a.version, work)
        root = os.path.join(work, "root")
        run(["dpkg-deb", "-x", deb, root])
        desktop_entry(root)
        copyright_names_dependencies(deb, root)
        hardening(root)
        lintian(deb, root)
        facts = subprocess.run([sys.executable, a.facts, "--check", deb], capture_output=True,
                               text=True)
        print(facts.stdout + facts.stderr, flush=True)
        if facts.returncode != 0:
            fail("README.md's package facts drifted")
    print("ok")
    return 0


def run_package(a):
    if os.geteuid() != 0:
        print("skipped: the packaged simulator needs root for port 80, as the program uses it")
        return SKIP

    with tempfile.TemporaryDirectory(prefix="daduzo_deb_") as work:
        deb = build(a.cpack, a.build, a.version, work)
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


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=("lint", "run"))
    p.add_argument("--cpack", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--version", required=True)
    p.add_argument("--sim-config")
    p.add_argument("--facts", help="scripts/package-facts.py")
    a = p.parse_args()
    return lint(a) if a.mode == "lint" else run_package(a)


if __name__ == "__main__":
    sys.exit(main())
