#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those missing.
#   setup-deps.sh            what building and running the Linux program needs
#   setup-deps.sh --package  also what scripts/package needs for the Debian
#                            package (the Windows half installs its own)
#   setup-deps.sh --tests    also what the whole test suite needs (Xvfb, Xorg
#                            with the dummy video driver, window managers and
#                            Wayland compositors (openbox, weston, KDE's KWin
#                            on X11 and Wayland), D-Bus and the accessibility
#                            bus (AT-SPI), the Windows cross compiler
#                            and Wine, clang for fuzzing, the package checkers,
#                            mmdebstrap for a fresh Debian root to install
#                            the package into)
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    libwxgtk3.2-dev libgtk-3-dev libboost-dev
    libx11-dev libxrandr-dev libwayland-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
    fonts-dejavu-core
)
if [[ "${1:-}" == "--package" || "${1:-}" == "--tests" ]]; then
    packages+=(dpkg-dev)
fi
if [[ "${1:-}" == "--tests" ]]; then
    packages+=(
        googletest libgtest-dev
        e2fsprogs mount strace
        xvfb xauth x11-xserver-utils x11-utils xdotool libxtst-dev imagemagick locales
        xserver-xorg-core xserver-xorg-video-dummy openbox weston kwin-x11 kwin-wayland kwin-style-breeze
        dbus dbus-bin at-spi2-core libatspi2.0-dev
        g++-mingw-w64-x86-64 libz-mingw-w64-dev mingw-w64-tools dpkg-dev wine wine64
        clang libclang-rt-14-dev
        lintian appstream desktop-file-utils mmdebstrap
    )
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null | grep -qx installed ||
        missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
