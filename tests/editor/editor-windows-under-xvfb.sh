#!/bin/sh
# The editor's windows as a child meets them, with real clicks on a virtual display, without a
# window manager (as a classroom machine may run) or, given "wm", under openbox:
#   - the editor covers the main window exactly, frame included;
#   - after a message box one click in the name field takes the name (the strip appears), and so
#     it does after the pointer has been over the main window;
#   - after a failed translation the listing and the status line stay readable beside the editor;
#   - a second start of zor10 brings forward the window in use: the pad, else the editor.
# Exit 77 (skipped) without the tools.
#
#   tests/editor/editor-windows-under-xvfb.sh <build dir> [wm] [output dir for screenshots]
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?build directory}" && pwd)
wm=${2:-}
out=${3:-}
[ "$wm" = "nowm" ] && wm=""
for tool in Xvfb xdotool xwininfo xprop import gawk ${wm:+openbox}; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: no $tool"; exit 77; }
done

. "$top/scripts/xvfb-zor10.sh"
zor10_stage "$build"
# A translator that lists errors on more lines than the main window shows beside a covering editor.
cat > "$work/bin/ZOR10V3.AWK" <<'AWK'
BEGIN { for (i = 1; i <= 12; i++) printf "%4d:unknown word on line %d of the program\r\n", i, i > "error.log"; exit 2 }
AWK
touch "$work/bin/zor200.bsy"
zor10_display
[ -z "$wm" ] || zor10_wm
export ZORVIK_WRITER=sim,clock=virtual
zor10_start

fail() { echo "FAIL${wm:+ (under $wm)}: $*" >&2; exit 1; }
shot() { [ -z "$out" ] || { mkdir -p "$out"; import -window root "$out/${wm:-nowm}-$1.png"; }; }
# Client area and frame of a window: "x y w h left right top bottom".
placed() {
    zor10_client_place "$1"
    frame=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
    echo "$X $Y $WIDTH $HEIGHT ${frame:-0 0 0 0}"
}
covers() { [ "$(placed "$editor")" = "$(placed "$main")" ]; }
# The topmost shown window of ours: without a window manager the first viewable child of the root
# (xwininfo lists them from the top down); with one, the active window.
topmost() {
    if [ -n "$wm" ]; then xdotool getactivewindow; return; fi
    for w in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        xwininfo -id "$w" | grep -q 'Map State: IsViewable' && echo $((w))
    done | head -1
}
is_top() { [ "$(topmost)" = "$1" ]; }
shown() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
gone() { ! shown "$1"; }
# The colour of one screen pixel, as #RRGGBB.
pixel() { import -window root -crop "1x1+$1+$2" txt:- | sed -n 's/.*\(#[0-9A-F]\{6\}\).*/\1/p'; }
# The alphabet strip is shown: its silver at its top row, under the letter A.
strip_shown() { [ "$(pixel $((EX + 60)) $((EY + 357)))" = "#C0C0C0" ]; }
strip_hidden() { ! strip_shown; }
boxes() { zor10_boxes "$main"; }
box_up() { [ -n "$(boxes)" ]; }
no_box() { [ -z "$(boxes)" ]; }
eclick() { xdotool mousemove $((EX + $1)) $((EY + $2)) click 1; }
# One click in the name field, then what the child types: it must go into the name.
name_by_one_click() {
    eclick 228 312
    zor10_until strip_shown || { shot 9-no-strip; fail "$1: one click in the name field did not show the strip"; }
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$2"
}

main=$(zor10_window Zorvik)
zor10_client_place "$main"; MX=$X; MY=$Y
mclick() { xdotool mousemove $((MX + $1)) $((MY + $2)) click 1; }

mclick 273 308                                   # "へんしゅう": a new program
editor=$(zor10_window へんしゅう)
zor10_until is_top "$editor" || fail "the editor did not come up on top"
[ "$(placed "$editor")" = "$(placed "$main")" ] ||
    fail "the editor $(placed "$editor") does not cover the main window $(placed "$main") exactly"
zor10_client_place "$editor"; EX=$X; EY=$Y
shot 1-editor-over-the-main-window

# After a message box: a refused name, the box closed, one click in the name field.
name_by_one_click "first" 'ka*me'
eclick 441 320                                   # "しまう"
zor10_until box_up || fail "no message box for a name with *"
xdotool key Return
zor10_until no_box || fail "the message box did not close"
name_by_one_click "after a message box" kame
shot 1b-the-name-after-a-message-box
eclick 441 320
zor10_until test -f "$work/bin/kame.z10" || fail "after a message box the name was not taken"
[ "$(iconv -f CP932 -t UTF-8 "$work/bin/kame.z10" | tr -d '\r')" = "：はじめのだん" ] ||
    fail "after a message box the click let the typing change the program"
zor10_until gone "$editor" || fail "the editor stayed open after the save"

# A failed translation: the editor opens beside the listing, which stays readable.
mclick 360 308                                   # "ほんやく"
zor10_until shown "$editor" || fail "a failed translation did not open the editor"
zor10_until is_top "$editor" || fail "the editor is not on top after the failed translation"
zor10_client_place "$editor"; EX=$X; EY=$Y
shot 2-errors-beside-the-editor
zor10_client_place "$main"; MX=$X; MY=$Y
[ "$EX" -ge $((MX + 366)) ] || fail "the editor at x $EX covers the listing and status line (main window at $MX)"

# The pointer over the main window's listing, then one click in the editor's name field.
xdotool mousemove $((MX + 100)) $((MY + 100))
has_keyboard() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
zor10_until has_keyboard "$main" || fail "the pointer over the main window did not activate it"
name_by_one_click "after the pointer was over the main window" neko
eclick 441 320
zor10_until test -f "$work/bin/neko.z10" || fail "after the pointer was over the main window the name was not taken"
[ "$(iconv -f CP932 -t UTF-8 "$work/bin/neko.z10" | tr -d '\r')" = "：はじめのだん" ] ||
    fail "after the pointer was over the main window the typing changed the program"

# A second start brings forward the window in use: the editor, and while the pad is out, the pad.
mclick 273 308                                   # "へんしゅう" on neko
zor10_until shown "$editor" || fail "the editor did not open again"
zor10_until covers ||
    fail "opened again, the editor $(placed "$editor") does not cover the main window $(placed "$main") exactly"
second_start() {
    xdotool windowraise "$main"; [ -z "$wm" ] || xdotool windowactivate "$main"
    zor10_until is_top "$main" || fail "the main window could not be raised for the test"
    "$work/bin/zor10" >/dev/null 2>&1 || true
    zor10_until is_top "$1" || { shot 9-second-start; fail "a second start did not bring $2 forward (top: $(topmost))"; }
    zor10_until covers ||
        fail "after a second start the editor $(placed "$editor") does not cover the main window $(placed "$main")"
}
second_start "$editor" "the editor"
shot 3-second-start-brings-the-editor
zor10_client_place "$editor"; EX=$X; EY=$Y
eclick 572 30                                    # an action with a placeholder: the pad
pad=$(zor10_window にゅうりょく)
zor10_until is_top "$pad" || fail "the pad did not come up on top"
second_start "$pad" "the pad"
shot 4-second-start-brings-the-pad
echo "the editor's windows behaved${wm:+ under $wm}"
