#!/bin/sh
# Usage: setup.sh [--dry-run] SET...
# Installs the Debian packages of the sets named (below) that are missing, through sudo
# unless already root. A SET that is not one of these names is a package name. With
# --dry-run it only says what it would install, and changes nothing.
#
# It never removes a package: where an install would remove one (a package that the
# machine's sound system conflicts with), it stops before changing anything and names
# what is in the way. Nor does it enable a service: a sound server that the tests start
# for themselves and whose package would enable one for every user's next login (or
# remove a package) is not installed; its own dependencies are, and the build unpacks
# the server from its package instead (see tests/CMakeLists.txt).
set -e

dry_run=no
if [ "$1" = --dry-run ]; then
    dry_run=yes
    shift
fi

# Building and playing: the compiler, CMake and the four libraries oggplay links.
player="cmake make g++ pkg-config libopenal-dev libalut-dev libvorbis-dev libsoxr-dev"
# The tests: GoogleTest, and the sound servers that they start privately with their
# clients and recorders: PulseAudio, PipeWire with WirePlumber and the D-Bus daemon for
# its private bus, jackd2 with JACK's headers (for the tests' recorder and player),
# ALSA's pulse plugin and PipeWire's libjack. PipeWire's ALSA plugin, pipewire-alsa,
# conflicts with pulseaudio: the build unpacks it. The package pipewire holds nothing
# but PipeWire's user units (pipewire-bin has the server), and dbus the system bus's
# service.
tests="libgtest-dev pulseaudio pulseaudio-utils pipewire-bin wireplumber dbus-daemon
    libspa-0.2-modules libasound2-plugins jackd2 libjack-jackd2-dev pipewire-jack"
bench="libbenchmark-dev gnuplot-nox"
fuzz="afl++"
memcheck="valgrind"
deb="build-essential debhelper devscripts lintian"
debian13="debootstrap"
# The Windows build: the cross compilers on POSIX threads, and what builds the libraries
# from their Debian sources and packs the zip; Wine runs it.
windows="cmake make pkg-config g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
    binutils-mingw-w64-x86-64 dpkg-dev zip"
wine="wine wine64 unzip"
# The builds for other CPUs: Debian's cross compilers, and qemu-user to run what they
# build; the target's libraries come from its own packages, downloaded and unpacked by
# the build (scripts/test-arch.sh), never installed here.
arch="cmake make pkg-config crossbuild-essential-arm64 crossbuild-essential-armhf
    crossbuild-essential-s390x qemu-user"
# The tests' servers that the build can unpack from their packages where they are not
# installed: where installing one would remove a package or bring one of $enabling.
# Named by itself, such a package is installed or refused as any other.
unpackable=""
# The packages that enable user units for every user's next login: pulseaudio (an
# autostart entry too), wireplumber, and pipewire (on which pipewire-jack depends).
enabling="pulseaudio wireplumber pipewire"
# What the dependencies of those that are unpacked name and is left out: each other and
# pipewire, for the units, and the user's session bus (dbus-user-session, which starts
# one at every login), since the tests start a private bus of their own.
left_out="pulseaudio wireplumber pipewire-jack pipewire default-dbus-session-bus dbus-session-bus"

wanted=""
for set in "$@"; do
    case $set in
    player | tests | bench | fuzz | memcheck | deb | debian13 | windows | wine | arch) eval "wanted=\"\$wanted \$$set\"" ;;
    *) wanted="$wanted $set" ;;
    esac
    if [ "$set" = tests ]; then unpackable="pulseaudio wireplumber pipewire-jack"; fi
done

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"
}
# What installing these packages would remove, from apt-get's simulation: one name a line.
removals() {
    apt-get install -s -qq --no-install-recommends "$@" 2>/dev/null | sed -n 's/^Remv \([^ ]*\).*/\1/p'
}
# What installing these packages would bring of the packages of enabling.
enablings() {
    apt-get install -s -qq --no-install-recommends "$@" 2>/dev/null | sed -n 's/^Inst \([^ ]*\).*/\1/p' |
        while read -r package; do
            case " $enabling " in *" $package "*) echo "$package" ;; esac
        done
}
# A package's dependencies as its control file states them, for apt-get satisfy, but
# for those that name a package of left_out among their alternatives.
dependencies() {
    apt-cache show --no-all-versions "$1" | sed -n 's/^Depends: //p' | tr ',' '\n' |
        while read -r dependency; do
            for name in $(echo "$dependency" | tr '|' '\n' | sed 's/ *(.*//; s/:.*//'); do
                case " $left_out " in *" $name "*) continue 2 ;; esac
            done
            echo "$dependency"
        done | paste -sd, - | sed 's/,/, /g'
}

missing=""
for package in $wanted; do
    installed "$package" || case " $missing " in *" $package "*) ;; *) missing="$missing $package" ;; esac
done
if [ -z "$missing" ]; then
    [ $dry_run = yes ] && echo "Nothing to install: all of it is here."
    exit 0
fi

sudo=""
[ "$(id -u)" -ne 0 ] && [ $dry_run = no ] && sudo=sudo
# The package lists are refreshed once for a real install; a dry run reads them as they are.
if [ $dry_run = no ]; then
    $sudo apt-get update -qq
fi

# A server of the tests that is missing is left to the build, and its dependencies take
# its place here.
satisfy=""
unpacked=""
for package in $unpackable; do
    case " $missing " in *" $package "*) ;; *) continue ;; esac
    in_the_way=$(removals "$package" | tr '\n' ' ')
    enabled=$(enablings "$package" | tr '\n' ' ')
    [ -z "$in_the_way$enabled" ] && continue
    why=${in_the_way:+"would remove $in_the_way(installed here)"}
    case " $enabled" in
    " ") ;;
    *" $package "*) why="${why:+$why and }enables a service for every user's login" ;;
    *) why="${why:+$why and }would install ${enabled}(a service for every user's login)" ;;
    esac
    echo "setup: $package $why, so the build unpacks it instead"
    missing=$(echo "$missing" | tr ' ' '\n' | grep -vx "$package" | tr '\n' ' ')
    satisfy="$satisfy${satisfy:+, }$(dependencies "$package")"
    unpacked="$unpacked${unpacked:+ }$package"
done

# Each package that would remove another is named, with what it would remove.
stop=no
[ -n "$(removals $missing)" ] && for package in $missing; do
    in_the_way=$(removals "$package" | tr '\n' ' ')
    if [ -n "$in_the_way" ]; then
        echo "setup: installing $package would remove ${in_the_way}which this machine has;" \
            "nothing was changed. Install $package yourself if you mean to replace them." >&2
        stop=yes
    fi
done
if [ -n "$satisfy" ] && apt-get satisfy -s -qq "$satisfy" 2>/dev/null | grep -q '^Remv '; then
    echo "setup: what $unpacked depends on would remove a package here; nothing was changed." >&2
    stop=yes
fi
[ $stop = yes ] && exit 1

apt_get() {
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -qq --no-install-recommends \
        -o DPkg::Lock::Timeout=600 "$@"
}
if [ $dry_run = yes ]; then
    echo "Would install:$missing${satisfy:+ (and what $unpacked depends on)}"
    simulated=$({
        [ -z "$(echo $missing)" ] || apt_get install -s $missing
        [ -z "$satisfy" ] || apt_get satisfy -s "$satisfy"
    } | sed -n 's/^Inst \([^ ]*\).*/\1/p' | sort -u | tr '\n' ' ')
    echo "New to this machine with their dependencies: $simulated"
    exit 0
fi
echo "Installing:$missing${satisfy:+ (and what $unpacked depends on)}"
# --no-remove makes apt-get refuse, rather than carry out, any removal that the check
# above did not foresee.
[ -z "$(echo $missing)" ] || apt_get install -y --no-remove $missing
[ -z "$satisfy" ] || apt_get satisfy -y --no-remove "$satisfy"
