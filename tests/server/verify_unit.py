#!/usr/bin/env python3
"""daduzo-server's systemd unit as systemd reads it: `systemd-analyze verify`
on the unit with ExecStart pointing at the built program and its manual page
where man finds it, and nothing said (no warning either)."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--analyze", required=True)
    p.add_argument("--unit", required=True)
    p.add_argument("--program", required=True)
    p.add_argument("--man", required=True)
    a = p.parse_args()
    with tempfile.TemporaryDirectory(prefix="daduzo_unit_") as work:
        with open(a.unit, encoding="utf-8") as f:
            text = f.read()
        if "ExecStart=/usr/bin/daduzo-server " not in text:
            print("FAIL: the unit does not start /usr/bin/daduzo-server")
            return 1
        unit = os.path.join(work, os.path.basename(a.unit))
        with open(unit, "w", encoding="utf-8") as f:
            f.write(text.replace("/usr/bin/daduzo-server", a.program))
        os.makedirs(os.path.join(work, "man", "man1"))
        shutil.copy(a.man, os.path.join(work, "man", "man1"))
        env = dict(os.environ, MANPATH=os.path.join(work, "man"))
        r = subprocess.run([a.analyze, "verify", unit], env=env, capture_output=True, text=True)
        said = (r.stdout + r.stderr).strip()
        print(said or "verified, nothing said")
        return 0 if r.returncode == 0 and not said else 1


if __name__ == "__main__":
    sys.exit(main())
