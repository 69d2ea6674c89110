#!/bin/sh
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz/ and runs each for a given time.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target...]
#
# Targets: main_object console_object romwriter_dispatch editor_scan shift_jis sim course pic (all when
# none is named; those not built are skipped). Each run starts from the seed corpus and the kept
# regression inputs and grows a working corpus in build-fuzz/fuzz/work/<target>, which later runs
# go on from. A crash, a failed check, a leak or a hang (over 10 s on one input) stops the target;
# its input is left in build-fuzz/fuzz/findings/<target>/. Copy it to
# tests/fuzz/regressions/<target>/ once fixed, so the test suite keeps trying it.
# The last line per target gives the executions run (from libFuzzer's final statistics).
# ZORVIK_FUZZ_JOBS=N runs N targets at a time.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="${ZORVIK_FUZZ_BUILD:-$top/build-fuzz}"
seconds="${1:-60}"
[ $# -gt 0 ] && shift
targets="${*:-main_object console_object romwriter_dispatch editor_scan shift_jis sim course pic}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DZORVIK_FUZZ=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target fuzz_targets

export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# One target: prints its executions and outcome; false when it found something.
run_target() {
    t=$1
    exe="$build/fuzz/fuzz-$t"
    if [ ! -x "$exe" ]; then
        echo "== $t: not built, skipped"
        return 0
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
    # Long port-traffic inputs only repeat what shorter ones reach, slowly.
    maxlen=8192
    [ "$t" = sim ] && maxlen=4096
    [ "$t" = romwriter_dispatch ] && maxlen=2048
    # Typed commands do their work only several lines in: let inputs be long from the start.
    lengths=""
    [ "$t" = romwriter_dispatch ] && lengths="-len_control=0"
    # The editor's input allocates thousands of small blocks, and recording each one's call stack
    # is a fifth of its time; a finding replays from its input with the full stacks
    # (ASAN_OPTIONS=malloc_context_size=30 fuzz-editor_scan FILE).
    context=""
    [ "$t" = editor_scan ] && context="malloc_context_size=2:"
    log="$build/fuzz/$t.log"
    found=0
    ASAN_OPTIONS="$context${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=$leaks" \
    "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=$maxlen \
        -detect_leaks=$leaks -print_final_stats=1 -artifact_prefix="$findings/" $dict $lengths \
        "$work" "$seeds" $regressions >"$log" 2>&1 || found=1
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ $found = 0 ]; then
        echo "== $t: ${runs:-?} executions in $seconds s, nothing found"
    else
        echo "== $t: ${runs:-?} executions, FOUND SOMETHING (see $log and $findings)"
    fi
    return $found
}

# ZORVIK_FUZZ_JOBS=N runs N targets at a time (default 1).
jobs="${ZORVIK_FUZZ_JOBS:-1}"
status=0
running=0
pids=""
for t in $targets; do
    if [ "$jobs" -le 1 ]; then
        run_target "$t" || status=1
        continue
    fi
    run_target "$t" &
    pids="$pids $!"
    running=$((running + 1))
    if [ $running -ge "$jobs" ]; then
        for p in $pids; do wait "$p" || status=1; done
        pids=""
        running=0
    fi
done
for p in $pids; do wait "$p" || status=1; done
exit $status
