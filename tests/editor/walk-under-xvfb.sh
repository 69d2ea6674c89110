#!/bin/sh
# Walks the editor as a child would, with the mouse alone, on a virtual display, and leaves
# screenshots behind: insert from each list, answer every number-pad prompt with the digit keys,
# choose from the open lists. Look at the pictures afterwards.
#
#   tests/editor/walk-under-xvfb.sh <build dir> [output dir]
#
# Needs Xvfb, xdotool and ImageMagick's import (scripts/setup.sh installs them).
set -eu

build=${1:?build directory}
out=${2:-$build/editor-walk}
launcher=$build/tests/bin/editor_launcher
[ -x "$launcher" ] || launcher=$build/bin/editor_launcher
mkdir -p "$out"

top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/xvfb-zor10.sh"
zor10_display
"$launcher" >/dev/null 2>&1 &
app=$!
sleep 2

# The editor sits at the screen's corner (no window manager), the pad at (360, 120) from it.
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.5; }
shot() { import -window root -crop 640x420+0+0 "$out/$1.png"; }
pad_digit() {  # the centre of the pad's digit key
    set -- 30 50 69 89 108 128 147 167 186 206 "$1"
    eval "x=\${$(( ${11} + 1 ))}"
    click $((360 + x)) 185
}
pad_enter() { click 524 148; }

shot 01-new-program
click 572 30                        # action button: the list's initial text, two placeholders
shot 02-first-placeholder-bold
pad_digit 5; pad_enter
shot 03-second-placeholder
pad_digit 2; pad_enter
click 548 63; shot 04-conditions-open
click 470 157                       # "じかん[[1.255]]で"
pad_digit 1; pad_digit 0; pad_enter
click 548 96; click 470 138         # step label "：おわりのだん" ends the condition line
click 548 96; click 470 112         # "：[[1-255]]のだん"
shot 05-step-label-placeholder
pad_digit 1; pad_digit 2; pad_enter
click 548 30; shot 06-actions-open
click 470 111                       # "みぎまわれ     [[1-7]]、[[1-7]]"
pad_digit 7; pad_enter
pad_digit 3; pad_enter
shot 07-done
echo "screenshots in $out"
