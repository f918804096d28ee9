#!/usr/bin/env bash
# Builds the benchmark executables (and only the libraries they link) in the release flavour into build/bench, then
# runs each. Usage: scripts/bench.sh [--quick] [benchmark arguments...]
#   --quick  every benchmark once with a tiny minimum time, which is what CI does to keep them building and running;
#            the figures mean nothing then.
# Other arguments go to every benchmark executable (e.g. --benchmark_filter=Crc --benchmark_repetitions=5).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir="$root/build/bench"
quick=()
if [ "${1:-}" = "--quick" ]; then
    quick=(--benchmark_min_time=0.001)
    shift
fi
"$root/scripts/setup.sh"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF >/dev/null
mapfile -t targets < <(ninja -C "$dir" -t targets all | sed -n 's/^\([A-Za-z0-9_-]*-bench\): .*/\1/p' |
    grep -v '^cmake_' | sort -u)
if [ "${#targets[@]}" -eq 0 ]; then
    echo "bench: no benchmark targets found" >&2
    exit 1
fi
cmake --build "$dir" --parallel "${QUORVEL_JOBS:-$(nproc)}" --target "${targets[@]}"
failed=()
output=$(mktemp "${TMPDIR:-/tmp}/quorvel-bench-XXXXXX")
trap 'rm -f "$output"' EXIT
for target in "${targets[@]}"; do
    exe=$(find "$dir" -name "$target" -type f -executable -not -path '*/CMakeFiles/*' | head -n 1)
    echo "bench: $target"
    # Google Benchmark ends with status 0 when a benchmark reports an error: its report says so.
    if ! "$exe" "${quick[@]}" "$@" 2>&1 | tee "$output" || grep -q 'ERROR OCCURRED' "$output"; then
        failed+=("$target")
    fi
done
if [ "${#failed[@]}" -ne 0 ]; then
    echo "bench: these benchmarks failed: ${failed[*]}" >&2
    exit 1
fi
echo "bench: ${#targets[@]} benchmark executables ran"
