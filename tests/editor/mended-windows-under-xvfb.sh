#!/bin/sh
# Screenshots of what the main window and the editor say where a child's work was at risk, on a
# virtual display under openbox (or without a window manager, given "nowm"): the date, the MAK
# caption of a small program, a program saved as UTF-8 by another editor, a name with "/", the
# question before edits are thrown away. Look at the pictures afterwards.
#
#   tests/editor/mended-windows-under-xvfb.sh <build dir> [output dir] [nowm]
#
# Needs Xvfb, xdotool, xwininfo, ImageMagick's import and openbox (scripts/setup.sh installs them).
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?build directory}" && pwd)
out=${2:-$build/mended-windows}
wm=${3:-wm}
[ "$wm" = nowm ] && wm=""
mkdir -p "$out"

. "$top/scripts/xvfb-zor10.sh"
zor10_stage "$build"
# 128 words of system code, the marker, 16 words of the child's program.
gawk 'function rec(a, n, w,   i, s, line, b) {
        for (i = 0; i < n; i += 8) {
            line = sprintf("10%04X00", (a + i) * 2); s = 16 + int((a + i) * 2 / 256) + (a + i) * 2 % 256
            for (b = 0; b < 8; b++) { line = line sprintf("%02X%02X", w % 256, int(w / 256)); s += w % 256 + int(w / 256) }
            printf ":%s%02X\r\n", line, (256 - s % 256) % 256
        } }
      BEGIN { rec(0, 128, 8192); printf "#\r\n"; rec(128, 16, 291); printf ":00000001FF\r\n" }' > "$work/bin/small.OBJ"
printf '：はじめのだん\r\n\tぜんしん       ３、３\r\n\tとまれ\r\n' > "$work/bin/utf8.z10"
zor10_display
[ -z "$wm" ] || zor10_wm
export ZORVIK_WRITER=sim,clock=virtual
zor10_start

fail() { echo "FAIL: $*" >&2; exit 1; }
shot() { import -window root "$out/$1.png"; }
boxes() { zor10_boxes "$main"; }
box_up() { [ -n "$(boxes)" ]; }
no_box() { [ -z "$(boxes)" ]; }
# A message box: waited for, pictured, answered with the key $2.
box() {
    zor10_until box_up || fail "no message box for $1"
    zor10_idle "$(boxes | head -n 1)"   # drawn once it has answered a click
    shot "$1"
    xdotool key "$2"
    zor10_until no_box || fail "the box for $1 did not close"
}

main=$(zor10_window Zorvik)
zor10_client_place "$main"; MX=$X; MY=$Y
mclick() { xdotool mousemove $((MX + $1)) $((MY + $2)) click 1; }
eclick() { xdotool mousemove $((EX + $1)) $((EY + $2)) click 1; }
field() {  # a name typed into the main window's file field and confirmed
    mclick 160 322
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 20 "$1"
    xdotool key Return
    zor10_idle "$main"
}
zor10_idle "$main"
shot 01-main-window-date

field small.OBJ
shot 02-small-program-gauge

field utf8
shot 03-utf8-listed-and-said
mclick 273 308                                   # "へんしゅう"
box 04-utf8-opened-in-the-editor Return
editor=$(zor10_window へんしゅう)
zor10_client_place "$editor"; EX=$X; EY=$Y
shot 05-utf8-program-in-the-editor

eclick 228 312
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 'ro/bo'
eclick 441 320                                   # "しまう"
box 06-a-name-with-a-slash Return

eclick 324 8                                     # "かいぎょう": an edit
eclick 441 351                                   # "キャンセル"
box 07-question-before-edits-go Escape
zor10_idle "$editor"
shot 08-the-edits-kept
echo "screenshots in $out"
