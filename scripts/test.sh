#!/bin/sh
# Sets up (installs what is missing, builds) and runs the whole test suite, then builds it again
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer (in <build>-asan) and runs it once more.
# ZORVIK_SANITIZE_RUN=0 skips the second run.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build="${ZORVIK_BUILD:-$top/build}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --timeout 300 -j"$(nproc)"

if [ "${ZORVIK_SANITIZE_RUN:-1}" != 0 ]; then
    asan="${ZORVIK_SANITIZE_BUILD:-$build-asan}"
    # clang: its UndefinedBehaviorSanitizer checks downcasts against the object's dynamic type
    # more thoroughly than gcc's, and a second compiler sees what the first one forgives.
    CC=clang CXX=clang++ \
        cmake -S "$top" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVIK_SANITIZE=ON
    cmake --build "$asan"
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
        ctest --test-dir "$asan" --output-on-failure --timeout 300 -j"$(nproc)"
fi
