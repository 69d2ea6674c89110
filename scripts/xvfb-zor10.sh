# Sourced by the scripts that run zor10 as a user would on a virtual display (POSIX sh).
#
#   . scripts/xvfb-zor10.sh
#   zor10_stage "$build"           # $work/bin: zor10 with the translator's files beside it
#   zor10_display 99               # Xvfb on :99 (or $ZORVIK_DISPLAY), DISPLAY exported
#   "$work/bin/zor10" & app=$!     # killed with Xvfb and $work removed on exit
#
# Needs Xvfb and xdotool (scripts/setup.sh installs them).

work=$(mktemp -d)
xvfb=""
app=""
zor10_cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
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

zor10_display() {
    display=":${ZORVIK_DISPLAY:-$1}"
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY="$display"
    for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
}
