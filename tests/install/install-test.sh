#!/bin/sh
# Installs the build into a scratch DESTDIR and uses the installed programs from there, as a user
# who cannot write the installed program folder (as root: the user nobody; else: the folder is
# made read-only): zor10's main window translates and loads a program, its scratch files landing
# in that user's own folder, and the console writer programs the result into the simulated chip.
#
#   install-test.sh BUILD_DIR SOURCE_DIR TRANSLATE_INSTALLED
#
# Exit status 77 (skipped) with a reason when the user cannot be changed.
set -eu
build=$(cd "$1" && pwd -P)
source=$(cd "$2" && pwd -P)
driver=$3

say() { echo "install-test: $*"; }
fail() { say "FAIL: $*" >&2; exit 1; }

. "$(dirname "$0")/build-paths.sh"

scratch=$(mktemp -d /tmp/zorvik-install-test.XXXXXX)
cleanup() { chmod -R u+w "$scratch" 2>/dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
chmod 755 "$scratch"

dest="$scratch/dest"
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
root="$dest/usr"
programs="$root/lib/zorvik"

# Nothing of the machine that built it: no build or source path in any file, no RPATH/RUNPATH.
no_build_paths "$dest"
find "$dest" -type f | while read -r f; do
    if is_elf "$f" &&
        readelf -d "$f" | grep -Eq 'RPATH|RUNPATH'; then
        fail "$f has a run path: $(readelf -d "$f" | grep -E 'RPATH|RUNPATH')"
    fi
done

# The layout users and the desktop look for.
expect="bin/romwriter-f84 bin/romwriter-f84z bin/romwriter-f87x bin/romwriter-f873 bin/romwriter-f877
lib/zorvik/zor10 lib/zorvik/ZOR10V3.AWK lib/zorvik/ZORLIB.MAK lib/zorvik/zor200.bsy
lib/zorvik/zorvik-shared-install
share/applications/org.zorvik.Zorvik.desktop share/metainfo/org.zorvik.Zorvik.metainfo.xml
share/icons/hicolor/16x16/apps/org.zorvik.Zorvik.png share/icons/hicolor/256x256/apps/org.zorvik.Zorvik.png
share/icons/hicolor/scalable/apps/org.zorvik.Zorvik.svg
share/man/man1/romwriter.1.gz share/man/man1/romwriter-f877.1.gz share/man/man1/zor10.1.gz
lib/udev/rules.d/60-zorvik.rules"
if [ -e "$build/bin/robotsim" ]; then
    expect="$expect lib/zorvik/robotsim share/man/man1/robotsim.1.gz"
    [ "$(readlink "$root/bin/robotsim")" = ../lib/zorvik/robotsim ] || fail "bin/robotsim is no link"
fi
for f in $expect; do [ -e "$root/$f" ] || fail "not installed: $f"; done
[ "$(readlink "$root/bin/zor10")" = ../lib/zorvik/zor10 ] || fail "bin/zor10 is no link to the program"
zcat "$root/share/man/man1/romwriter-f84.1.gz" | grep -q '^\.TH ROMWRITER 1' || fail "romwriter-f84(1)"

# The user who runs it, with a home, runtime folder and programs folder of their own.
home="$scratch/home"
run="$scratch/run"
work="$scratch/work"
mkdir -p "$home" "$run" "$work"
chmod 700 "$run"
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || { say "SKIP: setpriv (util-linux) is missing"; exit 77; }
    user=nobody
    uid=$(id -u "$user" 2>/dev/null) || { say "SKIP: no user $user"; exit 77; }
    gid=$(id -g "$user")
    chown -R "$uid:$gid" "$home" "$run" "$work"
    as_user() { setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "$@"; }
else
    user=$(id -un)
    chmod a-w "$programs"
    as_user() { "$@"; }
fi
say "running the installed programs as $user"
cp "$driver" "$scratch/translate-installed"
chmod 755 "$scratch/translate-installed"
printf '：はじめのだん\r\n\tぜんしん       ３、３\r\n' | iconv -f UTF-8 -t CP932 > "$work/kame.z10"
chmod a+r "$work/kame.z10"

as_user test -w "$programs" && fail "the program folder is writable for $user"
out=$(cd "$work" && as_user env -u XDG_STATE_HOME -u XDG_CACHE_HOME HOME="$home" \
    XDG_RUNTIME_DIR="$run" QT_QPA_PLATFORM=offscreen \
    timeout 60 "$scratch/translate-installed" "$programs/zor10" "$work/kame.z10" 2>&1) ||
    fail "zor10 did not translate and load the program: $out"
say "$out"
[ -s "$work/kame.OBJ" ] || fail "no kame.OBJ beside the source"
own="$home/.local/state/zorvik"
for f in work.mak work.obj; do [ -f "$own/$f" ] || fail "$f not in $own"; done
for f in work.mak work.obj error.log; do [ ! -e "$programs/$f" ] || fail "$f written into $programs"; done
[ "$(stat -c '%a %u' "$own")" = "700 $(as_user id -u)" ] || fail "$own is $(stat -c '%a %U' "$own")"
[ "$(readlink "$own/ZOR10V3.AWK")" = "$programs/ZOR10V3.AWK" ] || fail "no link to the translator in $own"

# A second user of the same installation translates another program: each keeps their own files.
if [ "$(id -u)" -eq 0 ]; then
    home2="$scratch/home2"
    work2="$scratch/work2"
    mkdir -p "$home2" "$work2"
    printf '：はじめのだん\r\n\tぜんしん       １、１\r\n' | iconv -f UTF-8 -t CP932 > "$work2/kame.z10"
    chown -R 65533:65533 "$home2" "$work2"
    chmod 700 "$home2"
    out=$(setpriv --reuid=65533 --regid=65533 --clear-groups -- env -u XDG_STATE_HOME \
        -u XDG_CACHE_HOME HOME="$home2" XDG_RUNTIME_DIR="$home2" QT_QPA_PLATFORM=offscreen \
        timeout 60 "$scratch/translate-installed" "$programs/zor10" "$work2/kame.z10" 2>&1) ||
        fail "the second user could not translate: $out"
    cmp -s "$work/kame.z10" "$own/work.mak" || fail "the first user's work.mak changed"
    cmp -s "$work2/kame.z10" "$home2/.local/state/zorvik/work.mak" || fail "the second user's work.mak"
fi

# The console writer from its launcher programs the translated file into the simulated chip.
chip="$work/chip.hex"
status=0
(cd "$work" && as_user env ZORVIK_WRITER="sim,clock=virtual,state=$chip" \
    timeout 60 "$root/bin/romwriter-f84" kame.OBJ </dev/null >"$scratch/writer.out" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "romwriter-f84 batch mode ended with $status: $(cat "$scratch/writer.out")"
grep -q ' done\.' "$scratch/writer.out" || fail "romwriter-f84: $(cat "$scratch/writer.out")"
first() { grep -m1 '^:10000000' "$1" | cut -c10-41; }
[ -n "$(first "$work/kame.OBJ")" ] && [ "$(first "$work/kame.OBJ")" = "$(first "$chip")" ] ||
    fail "the chip holds $(first "$chip"), the file $(first "$work/kame.OBJ")"
say "ok"
