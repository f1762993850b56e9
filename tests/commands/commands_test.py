#!/usr/bin/env python3
"""Every installed command, run as an administrator would, without a display.
  commands_test.py table   --version V NAME=PATH...   --help, --version and an
      unknown option: what each prints, its exit status, and that nothing is
      made (no config folder, no file) in HOME or the working directory.
  commands_test.py manuals --man DIR NAME=PATH...     every option, config key
      and environment variable --help names is in the command's manual page,
      and every option the page's OPTIONS section names is in --help (its
      examples may show other commands' options)."""

import argparse
import os
import re
import subprocess
import sys
import tempfile

OPTION = re.compile(r"(?<![\w-])(--?[a-zA-Z][a-zA-Z0-9-]*)")
KEY = re.compile(r"\b([A-Z][A-Za-z]*:=)")
ENVIRONMENT = re.compile(r"\b(DADUZO_[A-Z_]+)\b")


def bare_environment(home):
    """No display of any kind, and a home of the test's own."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME",
                        "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS")}
    env["HOME"] = home
    return env


def run(path, args, home, cwd):
    return subprocess.run([path] + args, env=bare_environment(home), cwd=cwd, capture_output=True,
                          text=True, timeout=30)


def commands(pairs):
    out = []
    for pair in pairs:
        name, path = pair.split("=", 1)
        out.append((name, path))
    return out


def table(version, pairs):
    failures = []
    cases = [
        ("--help", 0, lambda name: f"usage: {name}", "stdout"),
        ("--version", 0, lambda name: f"{name} {version}\n", "stdout exactly"),
        ("--bogus", 2, lambda name: f"{name}: unknown option --bogus", "stderr"),
    ]
    for name, path in commands(pairs):
        for option, status, expected, where in cases:
            with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as cwd:
                r = run(path, [option], home, cwd)
                said = f"{name} {option}: exit {r.returncode}\n--- stdout\n{r.stdout}--- stderr\n{r.stderr}"
                want = expected(name)
                if r.returncode != status:
                    failures.append(f"exit {r.returncode}, not {status}: {said}")
                if where == "stdout" and not r.stdout.lower().startswith(want):
                    failures.append(f"stdout does not begin with {want!r}: {said}")
                if where == "stdout exactly" and r.stdout != want:
                    failures.append(f"stdout is not {want!r}: {said}")
                if where.startswith("stdout") and r.stderr:
                    failures.append(f"something on stderr: {said}")
                if where == "stderr" and (want not in r.stderr or r.stdout):
                    failures.append(f"stderr lacks {want!r} or stdout is not empty: {said}")
                made = os.listdir(home) + os.listdir(cwd)
                if made:
                    failures.append(f"{name} {option} made {made}")
            print(f"ok {name} {option}" if not failures else f"checked {name} {option}")
    return failures


def manual_text(path):
    """The page's words as man shows them, near enough: roff escapes and
    font changes taken out."""
    with open(path, encoding="utf-8") as page:
        text = page.read()
    text = re.sub(r"\\f[BIRP]", "", text)
    text = text.replace("\\-", "-").replace("\\(bu", "")
    return "\n".join(line for line in text.splitlines() if not line.startswith(".\\\""))


def manuals(man, pairs):
    failures = []
    for name, path in commands(pairs):
        with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as cwd:
            usage = run(path, ["--help"], home, cwd).stdout
        page = manual_text(os.path.join(man, f"{name}.1"))
        named = set()
        for pattern in (OPTION, KEY, ENVIRONMENT):
            named |= set(pattern.findall(usage))
        for word in sorted(named):
            if not re.search(r"(?<![\w-])" + re.escape(word) + r"(?![\w-])", page):
                failures.append(f"{name}(1) lacks {word}, which --help names")
        options_section = re.search(r"^\.SH OPTIONS\n(.*?)(^\.SH |\Z)", page, re.M | re.S)
        page_options = set(OPTION.findall(options_section.group(1) if options_section else ""))
        for option in sorted(page_options - set(OPTION.findall(usage))):
            failures.append(f"{name}(1) names {option}, which --help does not")
        print(f"{name}: {len(named)} options, keys and variables in --help, all in the page"
              if not failures else f"checked {name}")
    return failures


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=("table", "manuals"))
    p.add_argument("--version")
    p.add_argument("--man")
    p.add_argument("commands", nargs="+", metavar="NAME=PATH")
    a = p.parse_args()
    failures = table(a.version, a.commands) if a.mode == "table" else manuals(a.man, a.commands)
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
