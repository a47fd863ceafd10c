#!/bin/sh
# Usage: test-arch.sh BUILD JOBS ARCH...
# oggplay for each Debian architecture ARCH, cross-built with Debian's cross compilers
# against the target's own packages (scripts/arch-sysroot.sh) in BUILD/arch/ARCH, and run
# under qemu-user: first the tests that need no sound server, then oggplay on OpenAL
# Soft's wave writer for a stereo, a mono, a 5.1, a 44.1 kHz file on a 48 kHz device and
# a chained file, each recording against that of this machine's oggplay in BUILD
# (tests/compare_plays.cpp). BUILD must have oggplay and the fixture makers built.
#
# The sysroots are this machine's release's (Debian 12: OpenAL Soft 1.19). On arm64 and
# armhf the tests that check the device's samples run once more, on Debian 13's run-time
# libraries (OpenAL Soft 1.24, as Raspberry Pi OS has it), whose mix truncates to 16 bits
# off x86 where 1.19's comes out exact. s390x stays out of that run: what it alone checks
# is the loader's byte order, which no release of the libraries changes, and the archive
# here has not always had Debian 13's libc6 for it at the current point release.
#
# Each step says when it starts, in seconds from the start.
set -e
start=$(date +%s)
step() {
    echo "test-arch: $* (at $(($(date +%s) - start)) s)"
}
build=$(cd "$1" && pwd)
jobs=$2
shift 2
source=$(pwd)
plays=$build/arch/plays
host=$(dpkg --print-architecture)

# name, the device's channels and rate, and make_tones's links.
cases="stereo stereo 44100 2 44100
mono stereo 44100 1 44100
surround51 surround51 44100 6 44100
resampled stereo 48000 2 44100
chained stereo 44100 2 44100 1 22050"

# Plays every case with the oggplay command $2... into $1/NAME.wav. The recording is in
# floats, so that what the mix of each CPU makes is compared before any rounding to 16
# bits.
play() {
    out=$1
    shift
    echo "$cases" | while read -r name channels rate links; do
        cat >"$out/$name.conf" <<EOF
[general]
drivers = wave
channels = $channels
frequency = $rate
sample-type = float32
dither = false
[wave]
file = $out/$name.wav
EOF
        ALSOFT_CONF=$out/$name.conf "$@" "$plays/$name.ogg" || {
            echo "test-arch: $* $name.ogg failed" >&2
            exit 1
        }
    done
}

rm -rf "$plays"
mkdir -p "$plays/$host"
echo "$cases" | while read -r name channels rate links; do
    "$build/tests/make_tones" $links "$plays/$name.ogg"
done
play "$plays/$host" "$build/oggplay"

failed=""
for arch in "$@"; do
    folder=$build/arch/$arch
    triplet=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
    step "$arch ($triplet): sysroot, build, tests"
    sh "$source/scripts/arch-sysroot.sh" "$arch" "$folder"
    cmake -S "$source" -B "$folder/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
        -DCMAKE_TOOLCHAIN_FILE="$source/cmake/debian-cross.cmake" \
        -DOGGPLAY_TRIPLET="$triplet" -DOGGPLAY_SYSROOT="$folder/sysroot" >"$folder/configure.log"
    cmake --build "$folder/build" -j "$jobs"
    ctest --test-dir "$folder/build" --output-on-failure -j "$jobs" || failed="$failed $arch"

    if [ "$arch" = arm64 ] || [ "$arch" = armhf ]; then
        step "$arch: the tests of the device's samples on Debian 13's libraries"
        sh "$source/scripts/arch-sysroot.sh" "$arch" "$folder" trixie
        OGGPLAY_TARGET_ROOT=$folder/trixie-root ctest --test-dir "$folder/build" \
            --output-on-failure -j "$jobs" -R '^(Player|MonoAndStereo)[./]' ||
            failed="$failed $arch-on-trixie"
    fi

    step "$arch: the plays against this machine's"
    rm -rf "$plays/$arch"
    mkdir -p "$plays/$arch"
    play "$plays/$arch" "$folder/build/run-under-qemu" "$folder/build/oggplay"
    echo "$cases" | {
        alike=0
        while read -r name rest; do
            printf '%s %s against %s: ' "$arch" "$name" "$host"
            "$build/tests/compare_plays" "$plays/$host/$name.wav" "$plays/$arch/$name.wav" || alike=1
        done
        exit $alike
    } || failed="$failed $arch-plays"
done

step "done"
if [ -n "$failed" ]; then
    echo "test-arch: failed:$failed" >&2
    exit 1
fi
