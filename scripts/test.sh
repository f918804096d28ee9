#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# Extra arguments go to ctest, e.g. scripts/test.sh -R '^tazu-common\.'
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh" sanitize
dir="$root/build/sanitize"
cd "$dir"
ctest --output-on-failure --no-tests=error --parallel "${QUORVEL_JOBS:-$(nproc)}" --timeout 300 "$@"
