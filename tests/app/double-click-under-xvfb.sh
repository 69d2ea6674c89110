#!/bin/sh
# A real double click on "ほんやく" on a virtual display, with the simulated writer: the first
# click translates (the stand-in translator takes a second and a half, blocking the window), the
# second arrives meanwhile and must be dropped, not replayed on the button that has become
# "書き込み". The chip must not be programmed until a click after the translation. Exit 77
# (skipped) without Xvfb or xdotool.
#
#   tests/app/double-click-under-xvfb.sh <build dir>
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?build directory}" && pwd)
for tool in Xvfb xdotool xev xprop gawk; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: no $tool"; exit 77; }
done

. "$top/scripts/xvfb-zor10.sh"
zor10_stage "$build"
# A slow stand-in translator with a one-word program (goto 5).
cat > "$work/bin/ZOR10V3.AWK" <<'AWK'
BEGIN { system("sleep 1.5"); printf ":020000000528D1\r\n:00000001FF\r\n" > "work.obj"; exit 0 }
AWK
touch "$work/bin/zor200.bsy"
printf '\201\106\202\315\202\266\202\337\202\314\202\276\202\361\r\n' > "$work/bin/kame.z10"
zor10_display
chip=$work/chip.hex
export ZORVIK_WRITER=sim,clock=virtual,state=$chip
zor10_start

fail() { echo "FAIL: $*" >&2; exit 1; }
main=$(zor10_window Zorvik)
zor10_place "$main"
xdotool mousemove $((X + 160)) $((Y + 322)) click 1
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 30 kame
xdotool key Return

xdotool mousemove $((X + 360)) $((Y + 308)) click --repeat 2 --delay 250 1
# The translation ends with the object file beside the source; a replayed click would write then.
for _ in $(seq 1200); do [ -e "$work/bin/kame.OBJ" ] && break; sleep 0.05; done
[ -e "$work/bin/kame.OBJ" ] || fail "the first click did not translate"
# Once the window has taken in input sent after this point, the second click has been dropped
# or handled, and a write it started is over.
zor10_idle "$main"
[ ! -e "$chip" ] || fail "the second click of the double click programmed the chip"

# A click after the translation is the child's own: it writes. The state file is saved each time
# the chip leaves programming mode (after the erase too), so it is waited for with the program.
xdotool mousemove $((X + 360)) $((Y + 308)) click 1
for _ in $(seq 1200); do grep -qi '0528' "$chip" 2>/dev/null && break; sleep 0.05; done
grep -qi '0528' "$chip" 2>/dev/null || fail "the click after the translation did not write the chip"
echo "the double click translated only; the next click wrote"
