#!/usr/bin/env bash
# Checks that every tracked C and C++ file is formatted as .clang-format says. Lists the files that are not.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
"$(dirname "${BASH_SOURCE[0]}")/setup.sh"
mapfile -t files < <(git ls-files '*.c' '*.h' '*.cpp')
if ! clang-format --dry-run --Werror "${files[@]}" 2>/dev/null; then
    echo "check-format: these files differ from .clang-format (fix with clang-format -i):" >&2
    for f in "${files[@]}"; do
        clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "  $f" >&2
    done
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
