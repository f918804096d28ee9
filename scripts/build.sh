#!/usr/bin/env bash
# Configures and builds the project. Usage: scripts/build.sh [debug|sanitize] (default: debug)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
flavour=${1:-debug}
case "$flavour" in
    debug) dir="$root/build/debug"; extra=() ;;
    sanitize) dir="$root/build/sanitize"; extra=(-DQUORVEL_SANITIZE=ON) ;;
    *) echo "usage: $0 [debug|sanitize]" >&2; exit 2 ;;
esac
"$root/scripts/setup.sh"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${extra[@]}" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"

