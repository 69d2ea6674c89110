#!/bin/sh
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz/ and runs each for a given time.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target...]
#
# Targets: main_object console_object romwriter_dispatch editor_scan shift_jis sim (all when
# none is named; those not built are skipped). Each run starts from the seed corpus and the kept
# regression inputs and grows a working corpus in build-fuzz/fuzz/work/<target>, which later runs
# go on from. A crash, a failed check, a leak or a hang (over 10 s on one input) stops the target;
# its input is left in build-fuzz/fuzz/findings/<target>/. Copy it to
# tests/fuzz/regressions/<target>/ once fixed, so the test suite keeps trying it.
# The last line per target gives the executions run (from libFuzzer's final statistics).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="${ZORVIK_FUZZ_BUILD:-$top/build-fuzz}"
seconds="${1:-60}"
[ $# -gt 0 ] && shift
targets="${*:-main_object console_object romwriter_dispatch editor_scan shift_jis sim}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DZORVIK_FUZZ=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target fuzz_targets

export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for t in $targets; do
    exe="$build/fuzz/fuzz-$t"
    if [ ! -x "$exe" ]; then
        echo "== $t: not built, skipped"
        continue
    fi
    work="$build/fuzz/work/$t"
    findings="$build/fuzz/findings/$t"
    mkdir -p "$work" "$findings"
    seeds="$top/tests/fuzz/corpus/$t"
    regressions="$top/tests/fuzz/regressions/$t"
    [ -d "$regressions" ] || regressions=""
    # Qt keeps caches for the process's lifetime, which the leak check would count on each input.
    leaks=1
    [ "$t" = editor_scan ] && leaks=0
    dict=""
    [ -f "$top/tests/fuzz/$t.dict" ] && dict="-dict=$top/tests/fuzz/$t.dict"
    echo "== $t: $seconds s"
    log="$build/fuzz/$t.log"
    if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=8192 \
        -detect_leaks=$leaks -print_final_stats=1 -artifact_prefix="$findings/" $dict \
        "$work" "$seeds" $regressions >"$log" 2>&1; then
        result=ok
    else
        result="FOUND SOMETHING (see $log and $findings)"
        status=1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "== $t: ${runs:-?} executions, $result"
done
exit $status
