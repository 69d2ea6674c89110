#!/bin/sh
# The robot window on a virtual display, with the mouse alone: a program is translated, the
# window opened with "うごかしてみる", started; the robot drives, its program's running lines lit
# and the condition that fired marked; the remote control's key 1 changes the step; the robot
# dragged in front of a wall makes "まえだ" fire, and the program ends. Step by step with
# "つぎへ"; the source changed behind the window is said to be stale and translated again with
# "ほんやくして はじめから"; the new program drives into a wall at a slant and slides along it,
# "ぶつかっている"; a hand and the obstacle of another course; the window at its smallest (for a
# 1024 x 600 screen) and over a whole 1920 x 1080 screen. Look at the pictures afterwards.
#
#   tests/app/robot-window-under-xvfb.sh [build dir] [output dir]
#
# Needs Xvfb, xdotool and ImageMagick's import (scripts/setup.sh installs them) and gawk.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
out=${2:-$build/robot-window}
mkdir -p "$out"

# A screen for a projector: the window is also seen at its smallest and in full screen.
export ZORVIK_SCREEN=1920x1080
. "$top/scripts/xvfb-zor10.sh"
zor10_stage "$build"
zor10_display
export ZORVIK_WRITER=sim,clock=virtual

# Forward for two seconds, then turn on the spot until key 1 stops it and lights the lamp on
# pin 3; whatever is in front then sends it back for a second and a half, and it ends.
printf '%s\r\n' \
    '：はじめのだん' '	ぜんしん ３、３' '	じかん２０で：まわるのだん' \
    '：まわるのだん' '	ひだりまわれ １、１' '	りもこん１で：まつのだん' \
    '：まつのだん' '	とまれ' '	つけ ３' '	まえだ：よけるのだん' \
    '：よけるのだん' '	こうしん ３、３' '	じかん１５で：おわりのだん' \
    '：おわりのだん' '	とまれ' | iconv -f UTF-8 -t CP932 > "$work/bin/kame.z10"

zor10_start

shot() { import -window root "$out/$1.png"; }
main=$(zor10_window Zorvik)
zor10_place "$main"; MX=$X; MY=$Y
zor10_idle "$main"
# A click, then (for the robot window's) until the window has handled it. The main window is
# waited for where nothing covers its corner.
mclick() { xdotool mousemove $((MX + $1)) $((MY + $2)) click 1; }
rclick() { xdotool mousemove $((RX + $1)) $((RY + $2)) click 1; zor10_idle "$robot"; }
# The robot's own time on the course that the next picture is to show: the simulation runs at
# wall-clock speed, so this is time to let pass, not a wait for the program.
drive() { sleep "$1"; }

# The file's name in the file field, Enter, then "ほんやく".
mclick 160 322
zor10_idle "$main"
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 40 kame.z10
xdotool key Return
zor10_idle "$main"
mclick 360 308                      # "ほんやく": the window is blocked until it is done
zor10_idle "$main"
shot 01-translated

mclick 444 242                      # "うごかしてみる"
robot=$(zor10_window "うごかしてみる － kame")
# The places below are those of the window at 1240 x 760.
xdotool windowsize "$robot" 1240 760
zor10_idle "$robot"
zor10_place "$robot"; RX=$X; RY=$Y
shot 02-window-opened
[ -n "${ZORVIK_PROBE:-}" ] && exit 0

# The course view at (8, 8), 527 x 601 pixels: the walled box, 1800 x 1200 mm, scaled to fit.
floor_x() { awk -v x="$1" 'BEGIN { s = 511 / 1800; printf "%d", 8 + (527 - 1800 * s) / 2 + x * s }'; }
floor_y() { awk -v y="$1" 'BEGIN { s = 511 / 1800; printf "%d", 8 + (601 - 1200 * s) / 2 + (1200 - y) * s }'; }

rclick 92 637                       # "はじめる"
drive 1.2
shot 03-driving-in-hajime
drive 1.3
shot 04-turning-in-mawaru-line-3-marked
rclick 898 212                      # remote key 1
drive 0.6
shot 05-key-1-stops-in-matsu

# It stopped about 105 mm ahead of the start at (300, 600) and turned a little since. First it is
# turned to face the right wall by the knob at its nose (78 mm ahead of its centre), then picked
# up and put down 120 mm before that wall.
drag() {  # floor points: from $1,$2 through to $3,$4 in five moves
    xdotool mousemove $((RX + $(floor_x "$1"))) $((RY + $(floor_y "$2"))) mousedown 1
    for k in 1 2 3 4 5; do
        x=$(awk -v a="$1" -v b="$3" -v k=$k 'BEGIN { printf "%d", a + (b - a) * k / 5 }')
        y=$(awk -v a="$2" -v b="$4" -v k=$k 'BEGIN { printf "%d", a + (b - a) * k / 5 }')
        xdotool mousemove $((RX + $(floor_x "$x"))) $((RY + $(floor_y "$y")))
    done
    xdotool mouseup 1
    zor10_idle "$robot"
}
drag 483 600 600 600
drag 405 600 1620 600
shot 06-put-down-before-the-wall
drive 1.0
shot 07-mae-da-fired-line-10-marked-backing-away
drive 2
shot 08-ended

# Step by step from the beginning: it stands at the first step change, "つぎへ" goes on.
rclick 617 637                      # "１だんずつ"
rclick 442 637                      # "はじめから"
shot 09-restarted-while-paused-shows-the-start
rclick 92 637                       # "はじめる"
drive 2.8
shot 10-held-at-the-change-to-mawaru
rclick 791 637                      # "つぎへ"
drive 0.5
rclick 898 212                      # remote key 1
drive 0.6
shot 11-held-at-the-change-to-matsu
rclick 617 637                      # "１だんずつ" off
rclick 92 637                       # "はじめる"

# A new source behind the window's back: said to be stale, then translated through the main
# window; it drives into the wall at a slant, presses and slides along it.
printf '%s\r\n' \
    '：はじめのだん' '	ぜんしん ５、５' '	じかん８０で：おわりのだん' \
    '：おわりのだん' '	とまれ' | iconv -f UTF-8 -t CP932 > "$work/bin/kame.z10"
# Back to the robot window from the main window, as from the editor: it looks at the source again.
# (The robot window covers the main window here, so the focus is moved as a window manager would.)
xdotool windowfocus --sync "$main"
xdotool windowfocus --sync "$robot"
zor10_idle "$robot"
shot 12-stale-program-said
rclick 1063 637                     # "ほんやくして はじめから": the whole program waits for it
# From where it was put down, 120 mm before the right wall, turned to 30 degrees by the knob.
rclick 442 637                      # "はじめから"
drag 1698 600 1688 639
rclick 92 637                       # "はじめる"
drive 1.5
shot 13-pressing-and-sliding-along-the-wall
drive 7
shot 14-new-program-ended

# The room, and its box dragged in front of the robot.
# The course list: its popup is a window of its own, waited for before the keys go to it (a click
# elsewhere, as the robot window's wait makes, would close it).
shown() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l; }
before=$(shown)
xdotool mousemove $((RX + 675)) $((RY + 687)) click 1
more() { [ "$(shown)" -gt "$before" ]; }
zor10_until more || { echo "FAIL: the course list did not open" >&2; exit 1; }
xdotool key Down Down Down Return
zor10_idle "$robot"
shot 15-room
room_x() { awk -v x="$1" 'BEGIN { s = 511 / 2400; printf "%d", 8 + (527 - 2400 * s) / 2 + x * s }'; }
room_y() { awk -v y="$1" 'BEGIN { s = 511 / 2400; printf "%d", 8 + (601 - 1800 * s) / 2 + (1800 - y) * s }'; }
xdotool mousemove $((RX + $(room_x 1900))) $((RY + $(room_y 400))) mousedown 1
for x in 1800 1600 1400 1300; do
    xdotool mousemove $((RX + $(room_x $x))) $((RY + $(room_y 600)))
done
xdotool mouseup 1
zor10_idle "$robot"
rclick 883 687                      # "てを だす"
shot 16-box-dragged-hand-out

# The smallest window, as on a 1024 x 600 screen, and the whole screen of a projector.
xdotool windowsize "$robot" 1000 540
zor10_idle "$robot"
zor10_place "$robot"
import -window root -crop "1024x600+$X+$Y" "$out/17-smallest-for-1024x600.png"
xdotool windowmove "$robot" 0 0 windowsize "$robot" 1920 1080
zor10_idle "$robot"
shot 18-whole-1920x1080-screen
echo "screenshots in $out"
