#!/bin/sh
# The whole road with the mouse alone, on a virtual display: zor10's "へんしゅう" opens the editor
# on a new program; motions from the picker (with screenshots of its feedback), entries from the
# lists with every number from the pad, a name from the alphabet strip; "しまう" hands it to the
# main window; "へんしゅう" opens it again; "なまえをかえる" saves it under a second name (the
# file dialog is the one place where a name is typed). Look at the pictures afterwards.
#
#   tests/editor/handover-under-xvfb.sh [build dir] [output dir]
#
# Needs Xvfb, xdotool and ImageMagick's import (scripts/setup.sh installs them).
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
out=${2:-$build/editor-handover}
mkdir -p "$out"

. "$top/scripts/xvfb-zor10.sh"
zor10_stage "$build"
zor10_display
export ZORVIK_WRITER=sim,clock=virtual
zor10_start

main=$(zor10_window Zorvik)
zor10_place "$main"; MX=$X; MY=$Y
sleep 1

# In the main window and the editor, by client coordinates.
mclick() { xdotool mousemove $((MX + $1)) $((MY + $2)) click 1; sleep 0.5; }
eclick() { xdotool mousemove $((EX + $1)) $((EY + $2)) click 1; sleep 0.5; }
ehover() { xdotool mousemove $((EX + $1)) $((EY + $2)); sleep 0.4; }
shot() { import -window root "$out/$1.png"; }
pickershot() { import -window root -crop 180x200+$((EX + 405))+$((EY + 115)) "$out/$1.png"; }
# The number pad sits at (360, 120) from the editor.
pad_digit() {
    set -- 30 50 69 89 108 128 147 167 186 206 "$1"
    eval "x=\${$(( ${11} + 1 ))}"
    eclick $((360 + x)) 185
}
pad_enter() { eclick 524 148; }
# The picker lies at (420, 148) in the editor; the strip's characters from its left edge at 56.
picker() { ehover $((420 + $1)) $((148 + $2)); }
letter() { eclick $((56 + $1)) 368; }

mclick 273 308                      # "へんしゅう": a new program
editor=$(zor10_window へんしゅう)
zor10_place "$editor"; EX=$X; EY=$Y
shot 01-editor-new-program

# The picker's feedback: forward to the right, backing away with the red mirror, stop, outside.
picker 100 20;  pickershot 02-picker-forward
picker 120 110; pickershot 03-picker-back-left-mirrored
picker 75 120;  pickershot 04-picker-straight-back
picker 80 80;   pickershot 05-picker-stop
picker 140 130; pickershot 06-picker-outside-keeps-the-command
picker 100 20;  eclick $((420 + 100)) $((148 + 20))   # release: "ぜんしん  ７ ， ４"
picker 130 50;  eclick $((420 + 130)) $((148 + 50))   # "みぎまわれ  ７ ， ２"

eclick 572 30                       # the action list's first entry: two placeholders
pad_digit 5; pad_enter
pad_digit 2; pad_enter
eclick 548 63; eclick 470 157       # condition "じかん[[1.255]]で"
pad_digit 1; pad_digit 0; pad_enter
eclick 548 96; eclick 470 138       # step label "：おわりのだん"
picker 80 80;   eclick $((420 + 80)) $((148 + 80))    # "とまれ"
shot 07-program-made

# The name KAME from the strip.
eclick 200 312
letter 79; letter 6; letter 95; letter 39
shot 08-name-from-the-strip
eclick 441 320                      # "しまう"
shot 09-main-window-after-save

mclick 273 308                      # "へんしゅう" again: the saved program
shot 10-opened-again
eclick 528 320                      # "なまえをかえる"
sleep 1
xdotool type --delay 40 neko.z10
shot 11-rename-dialog
xdotool key Return
sleep 1
shot 12-main-window-after-rename

echo "saved programs:"
for f in "$work/bin"/*.z10; do
    echo "--- $(basename "$f")"
    iconv -f CP932 -t UTF-8 "$f" | tr -d '\r'
done
echo "screenshots in $out"
