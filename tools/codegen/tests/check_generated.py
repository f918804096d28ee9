#!/usr/bin/env python3
"""Checks that a folder holds exactly what service_client.py writes for a description.

    check_generated.py DESCRIPTION FOLDER

Regenerates into a temporary folder and compares file for file (the files the generator lists; others in FOLDER,
such as the compacted rule set, are not its). Prints "missing: <file>" and "differs: <file>" lines and exits 1 when
there are any.
"""
import os
import subprocess
import sys
import tempfile

GENERATOR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "service_client.py")


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    description, folder = argv[1:]
    with tempfile.TemporaryDirectory() as fresh:
        subprocess.run([sys.executable, GENERATOR, description, "--out", fresh], check=True)
        listed = subprocess.run([sys.executable, GENERATOR, description, "--out", "OUT", "--list"],
                                capture_output=True, text=True, check=True).stdout.split()
        listed = [os.path.relpath(x, "OUT") for x in listed]
        problems = []
        for rel in listed:
            here = os.path.join(folder, rel)
            if not os.path.exists(here):
                problems.append(f"missing: {rel}")
                continue
            with open(here, encoding="utf-8") as a, open(os.path.join(fresh, rel), encoding="utf-8") as b:
                if a.read() != b.read():
                    problems.append(f"differs: {rel}")
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
