#!/bin/sh
# Installs what building and testing Zorvik needs on Debian 12, then configures and builds.
# Safe to run again: packages already present are not installed twice.
set -eu

PKGS="build-essential cmake ninja-build pkg-config git
libgtest-dev libgmock-dev libbenchmark-dev
qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
gawk gputils gpsim
fonts-ipafont-gothic fontconfig
xvfb xdotool x11-apps x11-utils openbox imagemagick tmux
clang libclang-rt-14-dev
desktop-file-utils appstream dpkg-dev
libftdi1-dev libgpiod-dev zlib1g-dev"

missing=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || missing="$missing $p"
done

if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
    echo "Installing:$missing"
    $SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends $missing
fi

top=$(cd "$(dirname "$0")/.." && pwd)
build="${ZORVIK_BUILD:-$top/build}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}"
cmake --build "$build"
