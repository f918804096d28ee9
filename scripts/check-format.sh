#!/usr/bin/env bash
# Checks that every tracked C and C++ file is formatted as .clang-format says. Lists the files that are not.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
"$(dirname "${BASH_SOURCE[0]}")/setup.sh"
mapfile -t files < <(git ls-files '*.c' '*.h' '*.cpp')
# One clang-format for all: its report names each file that differs ("<file>:<line>:<column>: error: ...").
if ! report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
    echo "check-format: these files differ from .clang-format (fix with clang-format -i):" >&2
    printf '%s\n' "$report" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/  \1/p' | sort -u >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
