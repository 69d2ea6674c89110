#!/bin/sh
# Sets up (installs what is missing, builds) and starts the desktop program. Without a writer
# board the simulated one is used; set ZORVIK_WRITER to choose another backend.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build="${ZORVIK_BUILD:-$top/build}"
export ZORVIK_WRITER="${ZORVIK_WRITER:-sim}"
if [ -x "$build/bin/zor10" ]; then
    exec "$build/bin/zor10"
fi
exec "$build/bin/romwriter-f84"
