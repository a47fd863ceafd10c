#!/bin/sh
# Usage: setup.sh [PACKAGE...]
# Installs the Debian packages that building, testing and playing need, and the ones
# named, when any is missing: through sudo unless already root.
set -e

# The sound servers are for the tests, which start private ones of their own.
packages="cmake make g++ pkg-config libopenal-dev libalut-dev libvorbis-dev libsoxr-dev libgtest-dev libbenchmark-dev
    pulseaudio pulseaudio-utils pipewire pipewire-bin wireplumber dbus libspa-0.2-modules $*"

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
echo "Installing:$missing"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
