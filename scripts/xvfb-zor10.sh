# Sourced by the scripts that run zor10 as a user would on a virtual display (POSIX sh).
#
#   . scripts/xvfb-zor10.sh
#   zor10_stage "$build"           # $work/bin: zor10 with the translator's files beside it
#   zor10_display                  # Xvfb on a free display (or $ZORVIK_DISPLAY), DISPLAY exported;
#                                  # its screen 1024x768, or $ZORVIK_SCREEN (WIDTHxHEIGHT)
#   zor10_start                    # the staged zor10 ($app), killed with Xvfb and $work removed on exit
#   main=$(zor10_window Zorvik)     # the id of a shown window, once it is there
#   zor10_gone NAME                # waits until no window of that name is shown
#   zor10_idle "$main"             # waits until the window has handled all input sent before
#   zor10_wm                       # openbox on the display, for the walks with a window manager
#   zor10_until CMD...             # CMD run until it succeeds, for up to ten seconds
#   zor10_client_place "$w"        # X, Y (client area, also under a window manager), WIDTH, HEIGHT
#   zor10_boxes "$main"            # the ids of the message boxes shown
#
# Needs Xvfb, xdotool, xev, xprop, xwininfo and openbox (scripts/setup.sh installs them).

work=$(mktemp -d)
xvfb=""
xev=""
app=""
# zor10 saves the simulated chip when it is told to end: it is waited for before its folder goes.
zor10_cleanup() {
    if [ -n "$app" ]; then
        kill "$app" 2>/dev/null || true
        wait "$app" 2>/dev/null || true
    fi
    [ -n "$xev" ] && kill "$xev" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap zor10_cleanup EXIT INT TERM

# The program in a folder of its own (programs are saved where it lies), with a stand-in script
# if no translator is built; a private runtime folder, so it never meets a running copy.
zor10_stage() {
    mkdir -p "$work/bin" "$work/run"
    cp "$1/bin/zor10" "$work/bin/"
    for f in ZOR10V3.AWK ZORLIB.MAK zor200.bsy; do
        if [ -f "$1/bin/$f" ]; then cp "$1/bin/$f" "$work/bin/"; fi
    done
    [ -f "$work/bin/ZOR10V3.AWK" ] || echo "# stand-in" > "$work/bin/ZOR10V3.AWK"
    export XDG_RUNTIME_DIR="$work/run"
    chmod 700 "$XDG_RUNTIME_DIR"
}

# A virtual display of our own, never whatever display happens to be there: Xvfb picks a free
# number itself and names it (-displayfd), and the display must answer before anything is driven
# on it. ZORVIK_DISPLAY asks for one number instead, refused when that display is taken.
zor10_display() {
    if [ -n "${ZORVIK_DISPLAY:-}" ]; then
        if [ -e "/tmp/.X${ZORVIK_DISPLAY}-lock" ] || [ -e "/tmp/.X11-unix/X${ZORVIK_DISPLAY}" ]; then
            echo "display :$ZORVIK_DISPLAY is taken" >&2
            exit 1
        fi
        Xvfb ":$ZORVIK_DISPLAY" -screen 0 "${ZORVIK_SCREEN:-1024x768}x24" -nolisten tcp >/dev/null 2>&1 &
        xvfb=$!
        number=$ZORVIK_DISPLAY
    else
        : > "$work/display"
        Xvfb -displayfd 3 -screen 0 "${ZORVIK_SCREEN:-1024x768}x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
        xvfb=$!
        number=""
        for _ in $(seq 600); do
            number=$(tr -dc 0-9 < "$work/display")
            [ -n "$number" ] && break
            kill -0 "$xvfb" 2>/dev/null || break
            sleep 0.05
        done
    fi
    export DISPLAY=":$number"
    # On the display, whatever platform the caller's tests run on (offscreen under ctest).
    export QT_QPA_PLATFORM=xcb
    for _ in $(seq 600); do
        kill -0 "$xvfb" 2>/dev/null || break
        if [ -n "$number" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
            # The listener zor10_now reads the server's clock from.
            xev -root -event property > "$work/xev" 2>/dev/null &
            xev=$!
            return 0
        fi
        sleep 0.05
    done
    echo "Xvfb did not come up${number:+ on :$number}" >&2
    exit 1
}

zor10_start() {
    "$work/bin/zor10" >/dev/null 2>&1 &
    app=$!
}

# The id of the shown window named $1 (the whole name), waiting up to thirty seconds for it: on a
# machine busy with a parallel test run, zor10's start alone can take several seconds. Called as
# $(zor10_window NAME), so under set -e a missing window ends the caller's script.
zor10_window() {
    for _ in $(seq 600); do
        w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.05
    done
    echo "FAIL: no window $1" >&2
    exit 1
}

# Waits up to thirty seconds until no window named $1 is shown any more.
zor10_gone() {
    for _ in $(seq 600); do
        [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)" ] && return 0
        sleep 0.05
    done
    echo "FAIL: window $1 still shown" >&2
    exit 1
}

# The X server's clock (the one input events are stamped with), in milliseconds: the time of the
# notice that a property of the root window changed, as xev reports it. Every input sent after
# this returns is stamped no earlier.
zor10_now() {
    seen=$(grep -c _ZORVIK_NOW "$work/xev" || true)
    for _ in $(seq 600); do
        # Set again each round: xev may not have been listening yet at the first.
        xprop -root -f _ZORVIK_NOW 8s -set _ZORVIK_NOW now
        t=$(sed -n 's/.*(_ZORVIK_NOW), time \([0-9]*\),.*/\1/p' "$work/xev" | tail -1)
        [ "$(grep -c _ZORVIK_NOW "$work/xev" || true)" -gt "$seen" ] && [ -n "$t" ] && { echo "$t"; return 0; }
        sleep 0.05
    done
    echo "FAIL: no time from the X server" >&2
    exit 1
}

# Waits until window $1 has handled every click and key sent before this call, and the work they
# started: a window blocked in a handler takes nothing in, so a click in its blank top left corner
# is taken in (Qt stamps the window's _NET_WM_USER_TIME with it) only once the handler has
# returned. A second such click is taken in only after whatever the first one's round of the
# event loop delivered, a click replayed after the work included, has been handled.
zor10_idle() {
    eval "$(xdotool getwindowgeometry --shell "$1" | sed 's/^/idle_/')"
    for _ in 1 2; do
        since=$(zor10_now)
        xdotool mousemove $((idle_X + 3)) $((idle_Y + 3)) click 1
        for _ in $(seq 1200); do
            taken=$(xprop -id "$1" -notype _NET_WM_USER_TIME 2>/dev/null | sed -n 's/.* = \([0-9]*\)$/\1/p')
            [ -n "$taken" ] && [ "$taken" -ge "$since" ] && break
            sleep 0.05
        done
        [ -n "$taken" ] && [ "$taken" -ge "$since" ] || { echo "FAIL: window $1 stayed busy" >&2; exit 1; }
    done
}

# X, Y, WIDTH and HEIGHT of window $1, set in the caller.
zor10_place() { eval "$(xdotool getwindowgeometry --shell "$1")"; }

# A window manager on the display (openbox, after zor10_display), once it manages the screen.
zor10_wm() {
    openbox --sm-disable >/dev/null 2>&1 &
    for _ in $(seq 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.05
    done
    echo "FAIL: openbox did not start" >&2
    exit 1
}

# Runs the command "$@" until it succeeds, for up to ten seconds; false when it never did.
zor10_until() {
    for _ in $(seq 200); do "$@" && return 0; sleep 0.05; done
    return 1
}

# X and Y of window $1's client area on the screen (xdotool's is off under a window manager),
# WIDTH and HEIGHT, set in the caller.
zor10_client_place() {
    eval "$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left \([XY]\): *\(-\{0,1\}[0-9]*\)/\1=\2/p
        s/^ *Width: *\([0-9]*\)/WIDTH=\1/p; s/^ *Height: *\([0-9]*\)/HEIGHT=\1/p')"
}

# The message boxes zor10 shows, titled "Zorvik" like its main window $1: their ids.
zor10_boxes() { xdotool search --onlyvisible --name '^Zorvik$' 2>/dev/null | grep -v "^$1\$" || true; }
