#!/bin/sh
# Runs zor10 as a user would, on a virtual X display with the simulated writer, and takes
# screenshots: right after start, after typing an object file's name (assembled by gpasm) and
# pressing Enter, and while the mouse rests on the robot's parts.
#
#   scripts/screenshot-main.sh [build-dir] [output-dir]
#
# Needs xvfb, xdotool and imagemagick (scripts/setup.sh installs them) and gputils.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
out=${2:-/tmp/zor10-shots}
mkdir -p "$out"

. "$top/scripts/xvfb-zor10.sh"
zor10_stage "$build"

# An object file made by gpasm: system code, the marker line, then a "child's program".
cat > "$work/sys.asm" <<'ASM'
        processor 16f84
        org 0
start:  goto main
        org 0x10
loop:   movlw 0x55
        movwf 0x0c
        goto loop
        org 0x7f
main:   goto loop
        end
ASM
cat > "$work/prog.asm" <<'ASM'
        processor 16f84
        org 0x80
prog:   movlw 0x01
        movwf 0x0d
        decfsz 0x0d, f
        goto prog
        org 0x11f
        goto prog
        end
ASM
(cd "$work" && gpasm -a inhx8m -o sys.hex sys.asm >/dev/null && gpasm -a inhx8m -o prog.hex prog.asm >/dev/null)
{
    grep -v '^:00000001FF' "$work/sys.hex"
    printf '#\r\n'
    cat "$work/prog.hex"
} > "$work/bin/kame.obj"

zor10_display

export ZORVIK_WRITER=sim
start=$(date +%s%N)
"$work/bin/zor10" &
app=$!
# Poll finely: xdotool's own --sync waits in half seconds.
win=""
while [ -z "$win" ]; do
    win=$(xdotool search --onlyvisible --name '^Zorvik$' 2>/dev/null | head -1 || true)
    [ -n "$win" ] || sleep 0.01
done
mapped=$(date +%s%N)
echo "start to window shown: $(( (mapped - start) / 1000000 )) ms"
sleep 1
import -window root "$out/1-start.png"

# Type the object file's name and confirm it with Enter.
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 160)) $((Y + 322)) click 1
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 60 kame.obj
sleep 0.3
import -window root "$out/2-typed.png"
xdotool key Return
sleep 0.5
import -window root "$out/3-loaded.png"

# The robot's parts.
xdotool mousemove $((X + 440)) $((Y + 50)); sleep 0.3
import -window root "$out/4-writer.png"
xdotool mousemove $((X + 484)) $((Y + 148)); sleep 0.2
xdotool mousemove $((X + 532)) $((Y + 160)); sleep 0.3
import -window root "$out/5-tyre-battery.png"
xdotool mousemove $((X + 528)) $((Y + 64)); sleep 0.3
import -window root "$out/6-receiver.png"

echo "screenshots in $out"
