#!/usr/bin/env python3
"""Writes the package facts of README.md (its dependencies and the files it
installs) from a built Debian package, between the README's two marker lines,
so that they are the package's own.
  package-facts.py DEB            rewrite README.md's block
  package-facts.py --check DEB    exit 1 (saying what differs) when the block
                                  is not what the package gives"""
import difflib
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
README = ROOT / "README.md"
BEGIN = "<!-- package facts: written by scripts/package-facts.py from the package -->"
END = "<!-- end of package facts -->"


def field(deb, name):
    out = subprocess.run(["dpkg-deb", "-f", deb, name], check=True, capture_output=True,
                         text=True).stdout
    return " ".join(out.split())


def block(deb):
    """The lines between the markers, for this package."""
    listing = subprocess.run(["dpkg-deb", "-c", deb], check=True, capture_output=True,
                             text=True).stdout.splitlines()
    files = sorted(line.split()[-1].lstrip(".") for line in listing if not line.startswith("d"))
    lines = ["```"]
    for name in ("Depends", "Recommends", "Suggests"):
        value = field(deb, name)
        if not value:
            continue
        lines.append(f"{name}:")
        lines += [f"  {dependency.strip()}" for dependency in value.split(",")]
    lines += ["", "Files:"] + [f"  {f}" for f in files] + ["```"]
    return lines


def current(text):
    lines = text.splitlines()
    try:
        start, end = lines.index(BEGIN), lines.index(END)
    except ValueError:
        sys.exit(f"README.md lacks the lines {BEGIN!r} and {END!r}")
    return lines, start, end


def main():
    args = sys.argv[1:]
    check = args[:1] == ["--check"]
    if check:
        args = args[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    lines, start, end = current(README.read_text(encoding="utf-8"))
    want = block(args[0])
    have = lines[start + 1:end]
    if check:
        if have != want:
            print("README.md's package facts are not the package's "
                  "(run scripts/package-facts.py on the package):")
            print("\n".join(difflib.unified_diff(have, want, "README.md", "the package",
                                                 lineterm="")))
            return 1
        print("README.md's package facts are the package's")
        return 0
    README.write_text("\n".join(lines[:start + 1] + want + lines[end:]) + "\n", encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
