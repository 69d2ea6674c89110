#!/bin/sh
# On a virtual display with no window manager, as a classroom machine may run: the number pad
# is the topmost window, at its place beside the editor, every time it is shown, also from the
# second opening of the editor on; and the editor covers the main window exactly, so no strip
# of it (with "おしまい") stays clickable. Exit 77 (skipped) without Xvfb or xdotool.
#
#   tests/editor/pad-on-top-under-xvfb.sh <build dir> [output dir for screenshots]
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?build directory}" && pwd)
out=${2:-}
for tool in Xvfb xdotool xwininfo; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: no $tool"; exit 77; }
done

. "$top/scripts/xvfb-zor10.sh"
zor10_stage "$build"
zor10_display
export ZORVIK_WRITER=sim,clock=virtual
zor10_start

fail() { echo "FAIL: $*" >&2; exit 1; }
geometry() { xdotool getwindowgeometry --shell "$1" | tr '\n' ' '; }
# The topmost of the shown top-level windows (xwininfo lists them from the top down).
topmost() {
    for w in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        xwininfo -id "$w" | grep -q 'Map State: IsViewable' && echo $((w))
    done | head -1
}
settled() {  # waits up to thirty seconds for window $1 to be on top at its place
    for _ in $(seq 600); do
        zor10_place "$1"
        [ "$(topmost)" = "$1" ] && [ "$X,$Y" = "$((EX + 360)),$((EY + 120))" ] && return 0
        sleep 0.05
    done
}
shot() { [ -z "$out" ] || { mkdir -p "$out"; import -window root -crop 700x420+$((MX - 10))+$((MY - 10)) "$out/$1.png"; }; }

asked() { [ -n "$(zor10_boxes "$main")" ]; }
main=$(zor10_window Zorvik)
zor10_place "$main"; MX=$X; MY=$Y
mclick() { xdotool mousemove $((MX + $1)) $((MY + $2)) click 1; }

for opening in 1 2 3; do
    mclick 273 308                                # "へんしゅう"
    editor=$(zor10_window へんしゅう)
    [ "$(geometry "$editor")" = "$(geometry "$main" | sed "s/WINDOW=$main/WINDOW=$editor/")" ] ||
        fail "opening $opening: the editor $(geometry "$editor") does not cover the main window $(geometry "$main")"
    zor10_place "$editor"; EX=$X; EY=$Y
    [ "$opening" = 1 ] && shot 2-editor-over-the-main-window
    xdotool mousemove $((EX + 572)) $((EY + 30)) click 1   # an action with a placeholder
    pad=$(zor10_window にゅうりょく)
    # Shown is not yet raised and placed on a busy machine; a pad below the editor stays there.
    settled "$pad"
    [ "$(topmost)" = "$pad" ] || fail "opening $opening: the pad is not the topmost window"
    zor10_place "$pad"
    [ "$X,$Y" = "$((EX + 360)),$((EY + 120))" ] || fail "opening $opening: the pad is at $X,$Y"
    [ "$opening" = 2 ] && shot 1-pad-on-top-second-opening
    xdotool mousemove $((EX + 441)) $((EY + 351)) click 1  # "キャンセル" puts both away
    # after the question whether the inserted action may be thrown away (OK, the default button)
    zor10_until asked || fail "opening $opening: no question before the edits were thrown away"
    xdotool key Return
    zor10_gone にゅうりょく
    zor10_gone へんしゅう
done
echo "the pad was on top at every opening"
