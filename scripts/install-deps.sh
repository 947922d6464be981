#!/bin/sh
# Installs every Debian package the project needs to build, run and test.
# Safe to run again: packages already present are left alone.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config
qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6
libssl-dev
liblinphone-dev
googletest libgtest-dev
kamailio sip-tester pulseaudio pulseaudio-utils libpulse-dev
libxss-dev dbus
libmp3lame-dev sox xvfb xauth x11-utils
libhidapi-dev libcurl4-openssl-dev libcurl3-gnutls python3
openbox xdotool x11-apps
libpugixml-dev libjsoncpp-dev openssl libfontconfig-dev libnss3-dev
clang libclang-rt-14-dev llvm
"

missing=""
for package in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
