#!/bin/sh
# The robot window on a virtual display, with the mouse alone: a program is translated, the
# window opened with "うごかしてみる", started; the robot drives and its step list follows; the
# remote control's key 1 changes the step; the robot dragged in front of a wall makes "まえだ"
# fire; a hand and the obstacle of another course. Look at the pictures afterwards.
#
#   tests/app/robot-window-under-xvfb.sh [build dir] [output dir]
#
# Needs Xvfb, xdotool and ImageMagick's import (scripts/setup.sh installs them) and gawk.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
out=${2:-$build/robot-window}
mkdir -p "$out"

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
sleep 1
mclick() { xdotool mousemove $((MX + $1)) $((MY + $2)) click 1; sleep 0.4; }
rclick() { xdotool mousemove $((RX + $1)) $((RY + $2)) click 1; sleep 0.2; }

# The file's name in the file field, Enter, then "ほんやく".
mclick 160 322
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 40 kame.z10
xdotool key Return
sleep 0.3
mclick 360 308
sleep 2
shot 01-translated

mclick 444 242                      # "うごかしてみる"
robot=$(zor10_window うごかしてみる)
zor10_place "$robot"; RX=$X; RY=$Y
sleep 0.5
shot 02-window-opened

# The course view: the walled box, 1800 x 1200 mm, drawn at (10, 10) in 600 x 450 pixels.
floor_x() { awk -v x="$1" 'BEGIN { s = 584 / 1800; printf "%d", 10 + (600 - 1800 * s) / 2 + x * s }'; }
floor_y() { awk -v y="$1" 'BEGIN { s = 584 / 1800; printf "%d", 10 + (450 - 1200 * s) / 2 + (1200 - y) * s }'; }

rclick 70 498                       # "はじめる"
sleep 1.2
shot 03-driving-in-hajime
sleep 1.3
shot 04-turning-in-mawaru
rclick 651 335                      # remote key 1
sleep 0.6
shot 05-key-1-stops-in-matsu

# It stopped about 105 mm ahead of the start at (300, 600) and turned a little since. First it is
# turned to face the right wall by the knob at its nose (78 mm ahead of its centre), then picked
# up and put down 120 mm before that wall.
drag() {  # floor points: from $1,$2 through to $3,$4 in five moves
    xdotool mousemove $((RX + $(floor_x "$1"))) $((RY + $(floor_y "$2"))) mousedown 1
    for k in 1 2 3 4 5; do
        x=$(awk -v a="$1" -v b="$3" -v k=$k 'BEGIN { printf "%d", a + (b - a) * k / 5 }')
        y=$(awk -v a="$2" -v b="$4" -v k=$k 'BEGIN { printf "%d", a + (b - a) * k / 5 }')
        xdotool mousemove $((RX + $(floor_x "$x"))) $((RY + $(floor_y "$y"))); sleep 0.05
    done
    xdotool mouseup 1
}
drag 483 600 600 600
drag 405 600 1620 600
shot 06-put-down-before-the-wall
sleep 1.0
shot 07-mae-da-fired-backing-away
sleep 2
shot 08-ended

# The room, at ten times the speed, and its box dragged in front of the robot.
rclick 164 553
xdotool key Down Down Down Return
sleep 0.3
rclick 583 507                      # "１０ばい"
shot 09-room
room_x() { awk -v x="$1" 'BEGIN { s = 434 / 1800; printf "%d", 10 + (600 - 2400 * s) / 2 + x * s }'; }
room_y() { awk -v y="$1" 'BEGIN { s = 434 / 1800; printf "%d", 10 + (450 - 1800 * s) / 2 + (1800 - y) * s }'; }
xdotool mousemove $((RX + $(room_x 1900))) $((RY + $(room_y 400))) mousedown 1
for x in 1800 1600 1400 1300; do
    xdotool mousemove $((RX + $(room_x $x))) $((RY + $(room_y 600))); sleep 0.05
done
xdotool mouseup 1
sleep 0.3
shot 10-box-dragged
# Again from the beginning at the real speed: key 1 stops it at once, and a hand held in front
# of it makes "まえだ" fire.
rclick 418 507                      # "１ばい"
rclick 322 498                      # "はじめから"
sleep 0.3
rclick 651 335                      # remote key 1
sleep 0.5
rclick 334 553                      # "てを だす"
sleep 0.3
shot 11-hand-seen
rclick 893 466                      # connector pin 2 switched on
sleep 1.5
shot 12-ended-pin-2-on
echo "screenshots in $out"
