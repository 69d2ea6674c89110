#!/bin/sh
# The Debian package, made by cpack from the built tree.
#
#   package-test.sh contents BUILD_DIR SOURCE_DIR CPACK
#       builds it and checks its files and declared dependencies (dpkg-deb -c / -f);
#   package-test.sh apt BUILD_DIR SOURCE_DIR CPACK
#       as root: installs it with apt, starts zor10 from the installed launcher on an Xvfb display
#       of its own (a free number, with another display already taken), opens and translates a
#       program with the mouse and keyboard, then purges the package and checks nothing is left.
#
# Exit status 77 (skipped) with a reason when the machine cannot do it.
set -eu
mode=$1
build=$(cd "$2" && pwd -P)
source=$(cd "$3" && pwd -P)
cpack=$4

say() { echo "package-test: $*"; }
fail() { say "FAIL: $*" >&2; exit 1; }
skip() { say "SKIP: $*"; exit 77; }

command -v dpkg-deb >/dev/null || skip "dpkg-deb is missing (not a Debian system)"
if [ "$mode" = apt ]; then
    [ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
    for tool in apt-get Xvfb xdotool; do command -v $tool >/dev/null || skip "$tool is missing"; done
    # One run at a time on this machine, whichever build tree it comes from.
    exec 9>/tmp/zorvik-package-test.lock
    flock -w 600 9 || fail "another package test holds /tmp/zorvik-package-test.lock"
    if dpkg-query -W -f='${Status}' zorvik 2>/dev/null | grep -q 'install ok installed'; then
        skip "a zorvik package is installed on this machine; it is left alone"
    fi
fi

. "$(dirname "$0")/build-paths.sh"

scratch=$(mktemp -d /tmp/zorvik-package-test.XXXXXX)
chmod 755 "$scratch"  # apt's download user reads the package from here
pids=""
installed=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    if [ -n "$installed" ]; then
        flock /tmp/apt.lock apt-get purge -y -q zorvik >/dev/null 2>&1 || dpkg --purge zorvik >/dev/null 2>&1 || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

"$cpack" -G DEB -B "$scratch/pkg" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$scratch/cpack.log")"
deb=$(ls "$scratch"/pkg/zorvik_*.deb)

if [ "$mode" = contents ]; then
    [ "$(dpkg-deb -f "$deb" Package)" = zorvik ] || fail "package name"
    depends=$(dpkg-deb -f "$deb" Depends)
    for d in gawk fonts-ipafont-gothic libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libc6; do
        echo "$depends" | tr ',' '\n' | grep -q "^ *$d\( \|$\)" || fail "Depends lacks $d: $depends"
    done
    dpkg-deb -c "$deb" >"$scratch/contents"
    for f in ./usr/bin/romwriter-f84 ./usr/lib/zorvik/zor10 ./usr/lib/zorvik/ZOR10V3.AWK \
        ./usr/lib/zorvik/ZORLIB.MAK ./usr/lib/zorvik/zor200.bsy ./usr/lib/zorvik/zorvik-shared-install \
        ./usr/share/applications/org.zorvik.Zorvik.desktop \
        ./usr/share/metainfo/org.zorvik.Zorvik.metainfo.xml \
        ./usr/share/icons/hicolor/48x48/apps/org.zorvik.Zorvik.png ./usr/share/man/man1/romwriter.1.gz \
        ./usr/lib/udev/rules.d/60-zorvik.rules; do
        grep -q " $f\$" "$scratch/contents" || fail "the package lacks $f"
    done
    grep -q ' ./usr/bin/zor10 -> ../lib/zorvik/zor10$' "$scratch/contents" || fail "no zor10 launcher"
    # Everything under /usr, owned by root, no scratch file of a translation.
    awk '$2 != "root/root" || $6 !~ /^\.\/usr\// { print; bad = 1 } END { exit bad }' \
        "$scratch/contents" || fail "files outside /usr or not root's"
    if grep -Eiq '/(work\.mak|work\.obj|error\.log)$' "$scratch/contents"; then fail "scratch files packed"; fi
    dpkg-deb -x "$deb" "$scratch/x"
    no_build_paths "$scratch/x"
    say "ok: $(basename "$deb"), Depends: $depends"
    exit 0
fi

# Installed with apt, which resolves the declared dependencies (all present on a set-up machine).
installed=yes
flock -w 600 /tmp/apt.lock apt-get install -y -q -o DPkg::Lock::Timeout=300 \
    "$deb" >"$scratch/apt.log" 2>&1 || fail "apt-get install: $(tail -20 "$scratch/apt.log")"
[ "$(command -v zor10)" = /usr/bin/zor10 ] || fail "zor10 is not on PATH: $(command -v zor10 || true)"
dpkg -L zorvik >"$scratch/files"

# A display already taken, so that ours has to be another free one.
start_display() {  # Xvfb on a free display; its number in $scratch/display.$1 once it is up
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display.$1" >/dev/null 2>&1 &
    pids="$pids $!"
    for _ in $(seq 100); do [ -s "$scratch/display.$1" ] && break; sleep 0.1; done
}
start_display taken
start_display ours
taken=$(cat "$scratch/display.taken")
ours=$(cat "$scratch/display.ours")
[ -n "$taken" ] && [ -n "$ours" ] && [ "$taken" != "$ours" ] || fail "displays: taken '$taken', ours '$ours'"
export DISPLAY=":$ours"

home="$scratch/home"
mkdir -p "$home" "$scratch/run" "$scratch/work"
chmod 700 "$scratch/run"
printf '：はじめのだん\r\n\tぜんしん       ３、３\r\n' | iconv -f UTF-8 -t CP932 >"$scratch/work/kame.z10"
env -u XDG_STATE_HOME -u XDG_CACHE_HOME -u QT_QPA_PLATFORM HOME="$home" \
    XDG_RUNTIME_DIR="$scratch/run" ZORVIK_WRITER=sim,clock=virtual,port=none \
    zor10 >"$scratch/zor10.log" 2>&1 &
pids="$pids $!"
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Zorvik$' | head -1)
[ -n "$win" ] || fail "no zor10 window on :$ours: $(cat "$scratch/zor10.log")"
# "ファイルを開く" (6, 312, 90 x 20), the path typed into the dialog, then "ほんやく" (320, 288, 81 x 41).
xdotool mousemove --window "$win" 51 322 click 1
for _ in $(seq 100); do
    dialog=$(xdotool getwindowfocus 2>/dev/null || true)
    [ -n "$dialog" ] && [ "$dialog" != "$win" ] && break
    sleep 0.1
done
[ "$dialog" != "$win" ] || fail "the open dialog did not come up"
xdotool type --delay 5 "$scratch/work/kame.z10"
xdotool key Return
# The dialog is modal: a click before it has gone would be dropped.
shown() { xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1"; }
for _ in $(seq 100); do shown "$dialog" || break; sleep 0.1; done
if shown "$dialog"; then fail "the open dialog did not close"; fi
sleep 0.3
xdotool mousemove --window "$win" 360 308 click 1
for _ in $(seq 300); do [ -s "$scratch/work/kame.OBJ" ] && break; sleep 0.1; done
[ -s "$scratch/work/kame.OBJ" ] || fail "no kame.OBJ after the translation: $(cat "$scratch/zor10.log")"
own="$home/.local/state/zorvik"
[ -f "$own/work.obj" ] || fail "the translation did not run in $own"
for f in work.mak work.obj error.log; do [ ! -e "/usr/lib/zorvik/$f" ] || fail "$f written into /usr/lib/zorvik"; done
for p in $pids; do kill "$p" 2>/dev/null || true; done
pids=""

flock -w 600 /tmp/apt.lock apt-get purge -y -q -o DPkg::Lock::Timeout=300 zorvik >"$scratch/purge.log" 2>&1 ||
    fail "apt-get purge: $(tail -20 "$scratch/purge.log")"
installed=""
if dpkg-query -W -f='${Status}' zorvik 2>/dev/null | grep -q installed; then fail "still installed"; fi
while read -r f; do
    case "$f" in /usr/lib/zorvik*|/usr/bin/zor10|/usr/bin/romwriter-*|*/org.zorvik.Zorvik*|*/man1/romwriter*|*/man1/zor10*)
        if [ -e "$f" ] || [ -L "$f" ]; then fail "left behind: $f"; fi ;;
    esac
done <"$scratch/files"
say "ok: installed, translated on :$ours (:$taken taken), purged"
