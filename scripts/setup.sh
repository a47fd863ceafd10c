#!/bin/sh
# Usage: setup.sh [--dry-run] [--build FOLDER] SET...
# Installs the Debian packages of the sets named (below) that are missing, through sudo
# unless already root, one set after the other; a SET that is not one of these names is
# a package name, and such names make one set together. It says in a line what it
# installs for each set; apt-get's and dpkg's own output goes to FOLDER/setup.log (FOLDER
# is build by default), whose last lines it shows if an install fails. With --dry-run it
# only says what it would install, naming every package, and changes nothing.
#
# It never removes a package: where an install would remove one (a package that the
# machine's sound system conflicts with), it stops before changing anything and names
# what is in the way. Nor does it enable a service: a sound server that the tests start
# for themselves and whose package would enable one for every user's next login (or
# remove a package) is not installed; its own dependencies are, and the build unpacks
# the server from its package into FOLDER/tests instead (see tests/CMakeLists.txt). So
# does a package of the tests that would bring libraries that the tests never load.
set -e

dry_run=no
build=build
while :; do
    case $1 in
    --dry-run) dry_run=yes ;;
    --build) build=${2:?setup.sh: --build needs a folder} && shift ;;
    *) break ;;
    esac
    shift
done
log=$build/setup.log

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
# The tests' servers and plugins that the build can unpack from their packages where
# they are not installed: where installing one would remove a package, bring one of
# $enabling or bring a library that unused() names. Named by itself, such a package is
# installed or refused as any other.
unpackable=""
# The packages that enable user units for every user's next login: pulseaudio (an
# autostart entry too), wireplumber, and pipewire (on which pipewire-jack depends).
enabling="pulseaudio wireplumber pipewire"
# What the dependencies of those that are unpacked name and is left out: each other and
# pipewire, for the units, and the user's session bus (dbus-user-session, which starts
# one at every login), since the tests start a private bus of their own.
left_out="pulseaudio wireplumber pipewire-jack pipewire libasound2-plugins
    default-dbus-session-bus dbus-session-bus"
# The libraries that a package of the tests depends on for parts that the tests never
# load: libavcodec and the rest of FFmpeg's (with video encoders, and cairo and pango
# through librsvg), for libasound2-plugins's a52 and lavrate plugins, where the tests
# load its pulse plugin alone; and GStreamer, for pulseaudio's RTP modules, where the
# tests load its null sink and native protocol alone.
unused() {
    case $1 in
    libavcodec[0-9]* | libavutil[0-9]* | libswresample[0-9]* | libgstreamer*) return 0 ;;
    *) return 1 ;;
    esac
}

# The sets in the order named, as label_N and packages_N, the package names last.
count=0
names=""
for set in "$@"; do
    case $set in
    player | tests | bench | fuzz | memcheck | deb | debian13 | windows | wine | arch)
        count=$((count + 1))
        eval "label_$count=\$set packages_$count=\"\$$set\""
        ;;
    *) names="$names${names:+ }$set" ;;
    esac
    if [ "$set" = tests ]; then unpackable="pulseaudio wireplumber pipewire-jack libasound2-plugins"; fi
done
if [ -n "$names" ]; then
    count=$((count + 1))
    eval "label_$count=\$names packages_$count=\$names"
fi

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"
}
# apt-get's simulation of installing these packages.
simulate() {
    apt-get install -s -qq --no-install-recommends "$@" 2>/dev/null
}
# What installing these packages would remove: one name a line.
removals() {
    simulate "$@" | sed -n 's/^Remv \([^ ]*\).*/\1/p'
}
# A package's dependencies as its control file states them, for apt-get satisfy, but
# for those that name a package of left_out or a library of unused() among their
# alternatives.
dependencies() {
    apt-cache show --no-all-versions "$1" | sed -n 's/^Depends: //p' | tr ',' '\n' |
        while read -r dependency; do
            for name in $(echo "$dependency" | tr '|' '\n' | sed 's/ *(.*//; s/:.*//'); do
                case " $(echo $left_out) " in *" $name "*) continue 2 ;; esac
                unused "$name" && continue 2
            done
            echo "$dependency"
        done | paste -sd, - | sed 's/,/, /g'
}

# Each set's packages that are missing, as missing_N, each package in the first set that
# names it.
seen=" "
any=no
i=1
while [ $i -le $count ]; do
    eval "packages=\$packages_$i"
    missing=""
    for package in $packages; do
        case $seen in *" $package "*) continue ;; esac
        seen="$seen$package "
        installed "$package" || missing="$missing $package"
    done
    eval "missing_$i=\$missing satisfy_$i= notes_$i="
    [ -z "$missing" ] || any=yes
    i=$((i + 1))
done
if [ $any = no ]; then
    i=1
    while [ $i -le $count ]; do
        eval "echo \"setup: \$label_$i: all of it is here\""
        i=$((i + 1))
    done
    exit 0
fi

sudo=""
[ "$(id -u)" -ne 0 ] && [ $dry_run = no ] && sudo=sudo
apt_get() {
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -qq --no-install-recommends \
        -o DPkg::Lock::Timeout=600 "$@"
}
# The last lines of the log, after what failed.
failed() {
    echo "setup: $1 failed; the end of $log:" >&2
    tail -n 15 "$log" >&2
    exit 1
}
# The package lists are refreshed once for a real install; a dry run reads them as they are.
if [ $dry_run = no ]; then
    mkdir -p "$build"
    echo "== $(date '+%F %T') setup.sh $*" >>"$log"
    apt_get update >>"$log" 2>&1 || failed "apt-get update"
fi

# Why installing the package named would change more than it should, or nothing: what it
# would remove, what of $enabling it would bring, and the libraries of unused() that it
# would bring.
in_the_way() {
    target=$1
    simulation=$(simulate "$target")
    removed=$(echo "$simulation" | sed -n 's/^Remv \([^ ]*\).*/\1/p' | tr '\n' ' ')
    brought=$(echo "$simulation" | sed -n 's/^Inst \([^ ]*\).*/\1/p')
    enabled=""
    unneeded=""
    for name in $brought; do
        case " $enabling " in *" $name "*) enabled="$enabled $name" ;; esac
        if unused "$name"; then unneeded="$unneeded $name"; fi
    done
    why=""
    case " $removed" in
    " ") ;;
    *" pipewire"*) why="replace your PipeWire ($(echo $removed))" ;;
    *) why="remove $(echo $removed)" ;;
    esac
    case "$enabled " in
    " ") ;;
    *" $target "*) why="${why:+$why and }start for every user at login" ;;
    *) why="${why:+$why and }bring$enabled, started for every user at login" ;;
    esac
    # Those libraries are left out of what is installed in its place whatever the reason,
    # so they are named only where they are the reason.
    if [ -z "$why" ] && [ -n "$unneeded" ]; then
        first=$(echo $unneeded | tr ' ' '\n' | sort | head -n 1)
        why="bring $(echo "$brought" | grep -vcx "$target") packages, $first among them, for parts of it that the tests never load"
    fi
    echo "$why"
}

# A server or plugin of the tests that is missing is left to the build, and its
# dependencies take its place in its set.
i=1
while [ $i -le $count ]; do
    eval "missing=\$missing_$i"
    satisfy=""
    notes=""
    for package in $unpackable; do
        case " $missing " in *" $package "*) ;; *) continue ;; esac
        why=$(in_the_way "$package")
        [ -n "$why" ] || continue
        notes="$notes${notes:+
}setup: not installing $package, which would $why: the tests use a copy unpacked in $build/"
        missing=$(echo "$missing" | tr ' ' '\n' | grep -vx "$package" | tr '\n' ' ')
        satisfy="$satisfy${satisfy:+, }$(dependencies "$package")"
    done
    eval "missing_$i=\$missing satisfy_$i=\$satisfy notes_$i=\$notes"
    i=$((i + 1))
done

# Each package that would remove another is named, with what it would remove.
stop=no
all_missing=""
all_satisfy=""
i=1
while [ $i -le $count ]; do
    eval "all_missing=\"\$all_missing \$missing_$i\" satisfy=\$satisfy_$i"
    all_satisfy="$all_satisfy${all_satisfy:+${satisfy:+, }}$satisfy"
    i=$((i + 1))
done
[ -n "$(removals $all_missing)" ] && for package in $all_missing; do
    in_the_way=$(removals "$package" | tr '\n' ' ')
    if [ -n "$in_the_way" ]; then
        echo "setup: installing $package would remove ${in_the_way}which this machine has;" \
            "nothing was changed. Install $package yourself if you mean to replace them." >&2
        stop=yes
    fi
done
if [ -n "$all_satisfy" ] && apt-get satisfy -s -qq "$all_satisfy" 2>/dev/null | grep -q '^Remv '; then
    echo "setup: what the tests' unpacked packages depend on would remove a package here;" \
        "nothing was changed." >&2
    stop=yes
fi
[ $stop = yes ] && exit 1

# What installing these packages and satisfying these dependencies would bring that is not
# installed yet, one name a line, sorted; with "upgrade" beside those it would upgrade.
brought() {
    {
        [ -z "$(echo $1)" ] || apt_get install -s $1
        [ -z "$2" ] || apt_get satisfy -s "$2"
    } | sed -n 's/^Inst \([^ ]*\) \[.*/\1 upgrade/p; s/^Inst \([^ ]*\).*/\1/p' | sort -u
}
# How many of the packages brought ($1, as brought() gives them) are new, how many of
# those were named ($2), and how many it upgrades, in words.
in_words() {
    new=$(echo "$1" | grep -vc ' upgrade$' || :)
    named=0
    for package in $2; do
        echo "$1" | grep -qx "$package" && named=$((named + 1))
    done
    others=$((new - named))
    if [ $named -eq 0 ]; then
        words="$(how_many $others) that the unpacked ones depend on"
    elif [ $others -eq 0 ]; then
        words=$(how_many $named)
    elif [ $named -eq 1 ]; then
        words="1 package and $others that it depends on"
    else
        words="$named packages and $others that they depend on"
    fi
    upgrades=$(echo "$1" | grep -c ' upgrade$' || :)
    [ "$upgrades" -eq 0 ] || words="$words, upgrading $upgrades"
    echo "$words"
}
how_many() {
    if [ "$1" -eq 1 ]; then echo "1 package"; else echo "$1 packages"; fi
}

# One set after the other; a dry run counts each set's packages beyond those of the sets
# before it.
before=""
so_far=""
so_far_satisfy=""
i=1
while [ $i -le $count ]; do
    eval "label=\$label_$i missing=\$missing_$i satisfy=\$satisfy_$i notes=\$notes_$i"
    i=$((i + 1))
    [ -z "$notes" ] || echo "$notes"
    if [ $dry_run = yes ]; then
        so_far="$so_far $missing"
        so_far_satisfy="$so_far_satisfy${so_far_satisfy:+${satisfy:+, }}$satisfy"
        all=$(brought "$so_far" "$so_far_satisfy")
        new=$(echo "$all" | grep -vxF -e "$before" || :)
        before=$all
    else
        all=$(brought "$missing" "$satisfy")
        new=$all
    fi
    # A package named that apt-get would not install is one that it cannot.
    for package in $missing; do
        if ! echo "$all" | grep -qx "$package"; then
            echo "setup: $label: apt-get cannot install $package, as it says above" >&2
            exit 1
        fi
    done
    if [ -z "$new" ]; then
        echo "setup: $label: all of it is here"
        continue
    fi
    if [ $dry_run = yes ]; then
        echo "setup: $label: would install $(in_words "$new" "$missing"):"
        printf '    %s\n' "$(echo "$new" | sed 's/ upgrade$/ (upgrade)/' | tr '\n' ' ' | sed 's/ $//')"
        continue
    fi
    echo "setup: $label: installing $(in_words "$new" "$missing"); log: $log"
    # --no-remove makes apt-get refuse, rather than carry out, any removal that the check
    # above did not foresee.
    if [ -n "$(echo $missing)" ]; then
        apt_get install -y --no-remove $missing >>"$log" 2>&1 || failed "installing the $label set"
    fi
    if [ -n "$satisfy" ]; then
        apt_get satisfy -y --no-remove "$satisfy" >>"$log" 2>&1 || failed "installing the $label set"
    fi
done
