#!/usr/bin/env python3
"""Writes docs/DEPLOYING.md from docs/DEPLOYING.md.in, putting each file named by an
"@include <path>" line in its place, so that the guide shows exactly the files the
tests against a real Asterisk use.
  deploying-guide.py           write the guide
  deploying-guide.py --check   exit 1 (saying so) when the guide is not what it would write"""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TEMPLATE = ROOT / "docs" / "DEPLOYING.md.in"
GUIDE = ROOT / "docs" / "DEPLOYING.md"


def render():
    out = ["<!-- Generated from docs/DEPLOYING.md.in by scripts/deploying-guide.py: edit those. -->", ""]
    for line in TEMPLATE.read_text(encoding="utf-8").splitlines():
        if line.startswith("@include "):
            path = line.split(None, 1)[1].strip()
            text = (ROOT / path).read_text(encoding="utf-8").rstrip("\n")
            out += [f"`{path}`:", "", "```ini", text, "```"]
        else:
            out.append(line)
    return "\n".join(out) + "\n"


def main():
    text = render()
    if sys.argv[1:] == ["--check"]:
        if not GUIDE.exists() or GUIDE.read_text(encoding="utf-8") != text:
            print("docs/DEPLOYING.md is not what docs/DEPLOYING.md.in and deploy/asterisk give: "
                  "run scripts/deploying-guide.py")
            return 1
        return 0
    GUIDE.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
