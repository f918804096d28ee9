#!/usr/bin/env bash
# Configures and builds the project. Usage: scripts/build.sh [debug|sanitize|release] [targets...] (default: debug,
# everything). The release flavour (-O3) is the one the benchmarks are measured in. QUORVEL_JOBS caps the parallel
# jobs (default: one per processor), for builds sharing a machine; QUORVEL_UNITY_BATCH_SIZE sets the files of a unity
# batch (0: each target's files in one batch).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
flavour=${1:-debug}
case "$flavour" in
    debug) dir="$root/build/debug"; extra=(-DCMAKE_BUILD_TYPE=Debug) ;;
    sanitize) dir="$root/build/sanitize"; extra=(-DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON) ;;
    release) dir="$root/build/release"; extra=(-DCMAKE_BUILD_TYPE=Release) ;;
    *) echo "usage: $0 [debug|sanitize|release] [targets...]" >&2; exit 2 ;;
esac
if [ -n "${QUORVEL_UNITY_BATCH_SIZE:-}" ]; then
    extra+=(-DQUORVEL_UNITY_BATCH_SIZE="$QUORVEL_UNITY_BATCH_SIZE")
fi
shift $(($# > 0 ? 1 : 0))
targets=()
if [ $# -gt 0 ]; then
    targets=(--target "$@")
fi
"$root/scripts/setup.sh"
cmake -S "$root" -B "$dir" -G Ninja "${extra[@]}" >/dev/null
cmake --build "$dir" --parallel "${QUORVEL_JOBS:-$(nproc)}" "${targets[@]}"

