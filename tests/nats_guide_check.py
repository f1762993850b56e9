#!/usr/bin/env python3
"""docs/NATS.md shows what the package and daduzo-bridge really use:

- its systemd unit passes `systemd-analyze verify` (with the built bridge in place
  of /usr/bin/daduzo-bridge, which a build machine does not have), holds no comment
  after a value (systemd would take it as part of the value), and its ExecStart line
  is a command line the bridge accepts;
- its workstation entry for a PJSIP phone is exactly what `daduzo-bridge
  --workstation` writes.

    nats_guide_check.py docs/NATS.md path/to/daduzo-bridge
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

INSTALLED = "/usr/bin/daduzo-bridge"


def unit_of(guide):
    m = re.search(r"A systemd unit.*?```ini\n(.*?)```", guide, re.S)
    if not m:
        raise SystemExit("no ```ini block after \"A systemd unit\"")
    return m.group(1)


def check_unit(unit, bridge):
    problems = []
    for n, line in enumerate(unit.splitlines(), 1):
        if "#" in line and not line.lstrip().startswith("#"):
            problems.append(f"unit line {n} has a comment after its value: {line}")
    exec_start = [l for l in unit.splitlines() if l.startswith("ExecStart=")]
    if len(exec_start) != 1 or not exec_start[0].startswith("ExecStart=" + INSTALLED + " "):
        problems.append(f"ExecStart must run {INSTALLED}: {exec_start}")
        return problems
    verify = shutil.which("systemd-analyze")
    if verify is None:
        return problems + ["systemd-analyze is missing (package systemd, install-deps.sh)"]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "daduzo-bridge.service")
        with open(path, "w") as f:
            f.write(unit.replace(INSTALLED, os.path.abspath(bridge)))
        run = subprocess.run([verify, "verify", path], capture_output=True, text=True)
        said = (run.stdout + run.stderr).strip()
        if run.returncode != 0 or said:
            problems.append(f"systemd-analyze verify (exit {run.returncode}): {said}")
    # Without the secrets of the environment file it stops at the first of
    # them: the command line itself was taken (a wrong one exits 2).
    args = shlex.split(exec_start[0][len("ExecStart=") + len(INSTALLED):])
    run = subprocess.run([bridge] + args, capture_output=True, text=True, env={}, timeout=10)
    if run.returncode != 1 or "DADUZO_AMI_SECRET is not set" not in run.stderr:
        problems.append(f"the bridge does not take ExecStart's arguments: {run.stderr.strip()}")
    return problems


def check_entry(guide, bridge):
    m = re.search(r"^(    # workstation ws2001 .*?\] \} \}\n)", guide, re.S | re.M)
    if not m:
        return ["no workstation entry for ws2001 in the broker's configuration"]
    run = subprocess.run(
        [bridge, "--workstation", "--ramal", "2001", "--canal", "PJSIP/2001",
         "--agentes", "1001,1002"], capture_output=True, text=True, env={}, timeout=10)
    if run.returncode != 0 or run.stdout != m.group(1):
        return ["the workstation entry differs from what --workstation writes:\n"
                f"guide:\n{m.group(1)}bridge:\n{run.stdout}{run.stderr}"]
    return []


def main():
    guide_path, bridge = sys.argv[1], sys.argv[2]
    with open(guide_path, encoding="utf-8") as f:
        guide = f.read()
    problems = check_unit(unit_of(guide), bridge) + check_entry(guide, bridge)
    for p in problems:
        print(f"{guide_path}: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
