"""Fails when the program, as the loader maps it before main(), holds a library whose name starts with one of the
given prefixes: those are opened when first needed (dlopen), and linking one again puts it back on every start."""

import subprocess
import sys


def main():
    program, prefixes = sys.argv[1], sys.argv[2:]
    listing = subprocess.run(["ldd", program], check=True, capture_output=True, text=True).stdout
    names = [line.split()[0] for line in listing.splitlines() if line.strip()]
    found = [name for name in names if any(name.startswith(prefix) for prefix in prefixes)]
    if not names:
        print("ldd listed no libraries of " + program)
        return 1
    if found:
        print("loaded at start: " + ", ".join(found))
        return 1
    print("%d libraries at start, none of %s" % (len(names), ", ".join(prefixes)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
