#!/usr/bin/env bash
# Builds one libFuzzer target with clang (AddressSanitizer and UndefinedBehaviorSanitizer) and runs it for a bounded
# time, starting from the seeds its module ships.
# Usage: scripts/fuzz.sh <target> <seconds>     e.g. scripts/fuzz.sh tazu-common-fuzz-uri 60
#        scripts/fuzz.sh --list                  every fuzz target there is
#        scripts/fuzz.sh --build                 builds every fuzz target and only the libraries they link
#        scripts/fuzz.sh --check                 the same unoptimised, into build/fuzz-check: only that they build
# Targets are <library>-fuzz-<file> for each file in a module's fuzz/ folder; the seeds are the files in the module's
# fuzz/corpus/<file>/ (read only). The corpus grows in build/fuzz/runs/<target>/corpus; a crash is written there as
# crash-<sha1> and the script exits non-zero. QUORVEL_JOBS caps the build's parallel jobs (default 3).
set -euo pipefail
case "$#:${1:-}" in
    1:--list | 1:--build | 1:--check | 2:[!-]*) ;;
    *)
        echo "usage: $0 <target> <seconds> | --list | --build | --check" >&2
        exit 2
        ;;
esac
target=$1
seconds=${2:-}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${QUORVEL_JOBS:-3}
# The runs' tree is optimised, with the line tables that the sanitizers' and libFuzzer's reports need (full debug
# information made its largest objects a third slower to compile). The check's tree is not optimised: clang's
# diagnostics do not depend on it, and the optimiser is most of the compile time of the generated clients and the
# other large unity batches. Both keep NDEBUG, so that they compile the same code.
if [ "$target" = "--check" ]; then
    dir="$root/build/fuzz-check"
    flags="-O0 -DNDEBUG"
else
    dir="$root/build/fuzz"
    flags="-O2 -gline-tables-only -DNDEBUG"
fi
mkdir -p "$dir"
# Runs side by side share the tree: one of them configures and builds at a time.
exec 9>"$dir/.fuzz-lock"
flock 9
"$root/scripts/setup.sh"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DQUORVEL_FUZZ=ON \
    -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCHMARKS=OFF >/dev/null
case "$target" in
    --list)
        cmake --build "$dir" --target help | sed -n 's/^\([A-Za-z0-9_-]*-fuzz-[A-Za-z0-9_]*\):.*/\1/p' | sort
        exit 0
        ;;
    --build | --check)
        cmake --build "$dir" --target fuzz-targets --parallel "$jobs"
        exit 0
        ;;
esac
cmake --build "$dir" --target "$target" --parallel "$jobs"
flock -u 9
exe=$(find "$dir" -type f -name "$target" -perm -u+x | head -n 1)
if [ -z "$exe" ]; then
    echo "no fuzz target named $target" >&2
    exit 2
fi
seeds=()
if [ -f "$exe.seeds" ]; then
    seed_dir=$(cat "$exe.seeds")
    if [ -d "$seed_dir" ]; then
        seeds=("$seed_dir")
    else
        echo "fuzz: $target ships no seeds ($seed_dir is missing)" >&2
    fi
fi
work="$dir/runs/$target"
mkdir -p "$work/corpus"
cd "$work"
# New inputs go to the first folder only: the shipped seeds stay as they are.
"$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/" -print_final_stats=1 \
    corpus "${seeds[@]}"
