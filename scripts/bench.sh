#!/bin/sh
# Builds the benchmarks and runs every one of them, printing their figures.
# Extra arguments go to each benchmark (for example --benchmark_filter=Reader).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="${ZORVIK_BUILD:-$top/build}"
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    "$top/scripts/setup.sh"
fi
cmake --build "$build" --target benchmarks
found=0
for exe in "$build"/bench/* "$build"/bin/bench-* "$build"/bin/*-bench "$build"/bin/*_bench; do
    [ -f "$exe" ] && [ -x "$exe" ] || continue
    found=1
    echo "== $(basename "$exe")"
    "$exe" "$@"
done
if [ "$found" -eq 0 ]; then
    echo "no benchmark executables in $build/bench or $build/bin" >&2
    exit 1
fi
