#!/usr/bin/env python3
"""Fails on a small job written again outside its one home (docs/architecture.md, "One home per job").

Reads the C and C++ files git tracks; prints "<file>:<line>: <what> (use <home>)" for each copy and exits 1.
"""
import re
import subprocess
import sys

CXX_HEX = "platform::foundation::hexEncoded / hexDigit / appendHex (platform/foundation/Hex.h)"
C_HEX = "tazu_hex_digit / tazu_hex_encode (cruntime/common's encoding.h)"

# (what, pattern, the files allowed to hold it, the home to name outside and inside the C runtime)
RULES = [
    (
        "a hex digit table",
        re.compile(r'(?<!find_first_of\()(?<!find_first_not_of\()"0123456789(?:abcdef|ABCDEF)"'),
        # Python.h is header-only for the C runtime's tests too, which link no C++ layer.
        {
            "platform/foundation/source/Hex.cpp",
            "cruntime/common/source/encoding.c",
            "platform/testing/include/platform/testing/Python.h",
        },
        (CXX_HEX, C_HEX),
    ),
    (
        "a percent escape built by hand",
        re.compile(r"(?:\+=|push_back\()\s*'%'"),
        {"platform/foundation/source/Hex.cpp"},
        (
            "platform::foundation::percentEncode with the set the format needs (UrlComponents.h), or "
            "appendPercentEscape (Hex.h)",
            "tazu_byte_buf_append_encoding_uri_param / _path (cruntime/common's uri.h)",
        ),
    ),
    (
        'a hand-built ".0"',
        re.compile(r'(?:\+=|\+|append\()\s*"\.0"'),
        {"platform/foundation/source/DecimalText.cpp"},
        ("platform::foundation::shortestDecimal / withFraction (platform/foundation/DecimalText.h)",) * 2,
    ),
    (
        "a catch that turns the failure into its description",
        re.compile(
            r"catch \(const [\w:]*Error &(\w+)\) \{\s*(?:return|\w+\s*=)\s*\1\.description\(\);\s*\}\s*"
            r"catch \(const std::exception &(\w+)\) \{\s*(?:return|\w+\s*=)\s*\2\.what\(\);"
        ),
        {"platform/core/source/CallbackGuard.cpp"},
        ("platform::core::describeFailure (platform/core/CallbackGuard.h)",) * 2,
    ),
]


def main() -> int:
    files = subprocess.run(
        ["git", "ls-files", "-z", "--", "*.c", "*.h", "*.cpp"], check=True, capture_output=True
    ).stdout.decode().split("\0")
    found = []
    for path in filter(None, files):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except FileNotFoundError:  # deleted in the working tree, not yet in the index
            continue
        for what, pattern, homes, (cxx_home, c_home) in RULES:
            if path in homes:
                continue
            for match in pattern.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                home = c_home if path.startswith("cruntime/") else cxx_home
                found.append(f"  {path}:{line}: {what} (use {home})")
    if found:
        print("check-format: these places repeat a job that has one home (docs/architecture.md):", file=sys.stderr)
        print("\n".join(found), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
