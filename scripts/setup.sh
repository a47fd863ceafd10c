#!/bin/sh
# Usage: setup.sh [PACKAGE...]
# Installs the Debian packages that building, testing and playing need, and the ones
# named, when any is missing: through sudo unless already root.
set -e

# The sound servers are for the tests, which start private ones of their own, and so are
# ALSA's pulse plugin, JACK's headers (for the tests' recorder) and PipeWire's libjack.
# PipeWire's ALSA plugin conflicts with pulseaudio: the build unpacks it from its package.
packages="cmake make g++ pkg-config libopenal-dev libalut-dev libvorbis-dev libsoxr-dev libgtest-dev libbenchmark-dev
    pulseaudio pulseaudio-utils pipewire pipewire-bin wireplumber dbus libspa-0.2-modules
    libasound2-plugins jackd2 libjack-jackd2-dev pipewire-jack $*"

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
