#!/usr/bin/env bash
# Compiles the tests' sources as the release flavour does (-O3, the same unity batches) without linking or running
# anything, into build/release-check. GCC 12 reports some warnings (-Warray-bounds, -Wstringop-overflow,
# -Wmaybe-uninitialized, ...) only once -O3 has inlined, and some only in a unity batch, never in the file alone; the
# sanitize tree sees none of them, and with -Werror each one stops `scripts/build.sh release`.
# Usage: scripts/release-check.sh [folder...]: the test objects of the targets under these folders of the tree (e.g.
# cruntime platform), or of every target. QUORVEL_JOBS caps the parallel compilers (default: one per processor).
#
# What it compiles: the object files of the test executables and of the test-only object libraries, after the
# generated sources they include. Not through ninja's targets: those wait for every library a test links and for the
# programs a test runs (add_dependencies), which would build most of the tree; the commands ninja would run for
# these files are run as they are instead.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir="$root/build/release-check"
folders=("$@")
"$root/scripts/setup.sh"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_BENCHMARKS=OFF >/dev/null
cd "$dir"
# The generators' outputs (CMake's own utility targets live under CMakeFiles/), each command once: they run Python and
# Thrift on files of the tree, none on another's output.
mapfile -t generated < <(ninja -t targets rule CUSTOM_COMMAND | grep -v '/CMakeFiles/\|^CMakeFiles/')
objects=()
while IFS= read -r object; do
    if [ "${#folders[@]}" -eq 0 ]; then
        objects+=("$object")
        continue
    fi
    for folder in "${folders[@]}"; do
        case "$object" in "${folder%/}"/*) objects+=("$object") && break ;; esac
    done
done < <(ninja -t targets all |
    sed -n 's#^\([^:]*/CMakeFiles/[^/]*\(-tests\|-testing[^/]*\|-sample\)\.dir/[^:]*\.o\): .*#\1#p' | sort -u)
if [ "${#objects[@]}" -eq 0 ]; then
    echo "release-check: no test objects under ${folders[*]:-the tree}" >&2
    exit 1
fi
if [ "${#generated[@]}" -ne 0 ]; then
    ninja -t commands -s "${generated[@]}" | awk '!seen[$0]++' | while IFS= read -r command; do
        sh -c "$command" </dev/null
    done
fi
# Each compiler's output is shown whole when it ends, a failed one's with its command; every object is tried.
ninja -t commands -s "${objects[@]}" | /usr/bin/python3 -c '
import resource, subprocess, sys, time
from concurrent.futures import ThreadPoolExecutor, as_completed
commands = [line.rstrip("\n") for line in sys.stdin if line.strip()]
def run(command):
    start = time.monotonic()
    result = subprocess.run(command, shell=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return command, result, time.monotonic() - start
failed = []
start = time.monotonic()
with ThreadPoolExecutor(max_workers=int(sys.argv[1])) as pool:
    for done, future in enumerate(as_completed([pool.submit(run, c) for c in commands]), 1):
        command, result, seconds = future.result()
        target = command.split(" -o ", 1)[1].split(" ", 1)[0]
        print(f"[{done}/{len(commands)}] {seconds:.0f} s {target}", flush=True)
        if result.returncode != 0:
            failed.append(target)
            print(f"FAILED: {target}\n{command}\n{result.stdout}", end="", flush=True)
        elif result.stdout:
            print(result.stdout, end="", flush=True)
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"release-check: {len(commands)} test objects in {time.monotonic() - start:.0f} s,"
      f" {usage.ru_utime + usage.ru_stime:.0f} s of processor time")
if failed:
    print(f"release-check: {len(failed)} do not compile at -O3:", *failed, sep="\n  ", file=sys.stderr)
    sys.exit(1)
' "${QUORVEL_JOBS:-$(nproc)}"
