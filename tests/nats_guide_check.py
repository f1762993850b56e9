#!/usr/bin/env python3
"""docs/NATS.md shows what the package and daduzo-bridge really use:

- the systemd unit it shows is deploy/systemd/daduzo-bridge.service, which the
  package installs; that file passes `systemd-analyze verify` with nothing said
  (the built bridge in place of /usr/bin/daduzo-bridge and its manual page where
  man finds it, as a build machine has neither installed), holds no comment
  after a value (systemd would take it as part of the value), and its ExecStart
  line, with the unit's defaults put in, is a command line the bridge takes;
- its workstation entry for a PJSIP phone is exactly what `daduzo-bridge
  --workstation` writes.

    nats_guide_check.py --guide docs/NATS.md --unit deploy/systemd/daduzo-bridge.service
                        --bridge path/to/daduzo-bridge --man docs/man/daduzo-bridge.1
                        [--analyze systemd-analyze]
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

INSTALLED = "/usr/bin/daduzo-bridge"


def unit_lines(unit):
    """The unit's logical lines: continuations joined, comments left out."""
    lines, current = [], ""
    for line in unit.splitlines():
        if not current and line.lstrip().startswith(("#", ";")):
            continue
        current += line.rstrip("\\") + " " if line.endswith("\\") else line
        if not line.endswith("\\"):
            lines.append(current)
            current = ""
    return lines


def check_unit(guide, unit, a):
    problems = []
    shown = re.search(r"```ini\n(.*?)```", guide, re.S)
    if not shown or shown.group(1) != unit:
        problems.append(f"the unit it shows is not {a.unit} as it stands")
    lines = unit_lines(unit)
    for line in lines:
        if "#" in line:
            problems.append(f"a comment after a value: {line}")
    exec_start = [l for l in lines if l.startswith("ExecStart=")]
    if len(exec_start) != 1 or not exec_start[0].startswith("ExecStart=" + INSTALLED + " "):
        return problems + [f"ExecStart must run {INSTALLED}: {exec_start}"]
    if a.analyze:
        with tempfile.TemporaryDirectory(prefix="daduzo_unit_") as work:
            path = os.path.join(work, os.path.basename(a.unit))
            with open(path, "w") as f:
                f.write(unit.replace(INSTALLED, os.path.abspath(a.bridge)))
            os.makedirs(os.path.join(work, "man", "man1"))
            shutil.copy(a.man, os.path.join(work, "man", "man1"))
            env = dict(os.environ, MANPATH=os.path.join(work, "man"))
            run = subprocess.run([a.analyze, "verify", path], env=env, capture_output=True,
                                 text=True)
            said = (run.stdout + run.stderr).strip()
            if run.returncode != 0 or said:
                problems.append(f"systemd-analyze verify (exit {run.returncode}): {said}")
    # With the unit's defaults put in and without the secrets of the
    # environment file, it stops at the first of them: the command line
    # itself was taken (a wrong one exits 2).
    defaults = {}
    for line in lines:
        if line.startswith("Environment="):
            for pair in shlex.split(line[len("Environment="):]):
                key, _, value = pair.partition("=")
                defaults[key] = value
    command = re.sub(r"\$\{(\w+)\}", lambda m: defaults.get(m.group(1), ""),
                     exec_start[0][len("ExecStart=") + len(INSTALLED):])
    run = subprocess.run([a.bridge] + shlex.split(command), capture_output=True, text=True,
                         env={}, timeout=10)
    if run.returncode != 1 or "DADUZO_AMI_SECRET is not set" not in run.stderr:
        problems.append(f"the bridge does not take ExecStart's command line: {run.stderr.strip()}")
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
    p = argparse.ArgumentParser()
    p.add_argument("--guide", required=True)
    p.add_argument("--unit", required=True)
    p.add_argument("--bridge", required=True)
    p.add_argument("--man", required=True)
    p.add_argument("--analyze", help="systemd-analyze; without it the unit is not verified")
    a = p.parse_args()
    with open(a.guide, encoding="utf-8") as f:
        guide = f.read()
    with open(a.unit, encoding="utf-8") as f:
        unit = f.read()
    problems = check_unit(guide, unit, a) + check_entry(guide, a.bridge)
    for problem in problems:
        print(f"{a.guide}: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
