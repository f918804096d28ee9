#!/usr/bin/env bash
# Checks that every tracked C and C++ file is formatted as .clang-format says, and that no small job is written
# again outside its one home. Lists the files that are not.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
"$(dirname "${BASH_SOURCE[0]}")/setup.sh"
mapfile -t files < <(git ls-files '*.c' '*.h' '*.cpp')
# clang-format on one batch of files per processor: its report names each file that differs
# ("<file>:<line>:<column>: error: ...").
if ! report=$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 256 clang-format --dry-run --Werror 2>&1); then
    echo "check-format: these files differ from .clang-format (fix with clang-format -i):" >&2
    printf '%s\n' "$report" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/  \1/p' | sort -u >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
# Small jobs with one home (hex text, percent escapes, ".0" after a whole number, the text of a caught failure):
# a copy outside its home fails here, named with its file and line and the home to call.
python3 scripts/check-one-home.py
echo "check-format: no job written again outside its home"
