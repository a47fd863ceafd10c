#!/bin/sh
# Usage: check-openal11-headers.sh FOLDER [JOBS]
# Builds oggplay twice in FOLDER: as usual, and against nothing but copies of OpenAL
# 1.1's al.h and alc.h and ALUT's alut.h, as on macOS, where the library's alext.h is
# out of reach; then plays the same four sounds with both through OpenAL Soft's wave
# writer, whose recordings must hold the same bytes.
set -e
mkdir -p "$1"
dir=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}
src=$(cd "$(dirname "$0")/.." && pwd)

# The headers of OpenAL 1.1 alone, where alut.h's <AL/al.h> finds them too, and
# pkg-config files that name this folder in place of the system's: the system's openal.pc
# would put the real folder, alext.h and all, on the include path of anything that links
# ALUT.
rm -rf "$dir/include" "$dir/pkgconfig"
mkdir -p "$dir/include/AL" "$dir/pkgconfig"
system=$(pkg-config --variable=includedir openal)/AL
cp "$system/al.h" "$system/alc.h" "$system/alut.h" "$dir/include/AL"
cat >"$dir/pkgconfig/openal.pc" <<EOF
Name: openal
Description: OpenAL 1.1's headers alone
Version: $(pkg-config --modversion openal)
Libs: -L$(pkg-config --variable=libdir openal) -lopenal
Cflags: -I$dir/include/AL
EOF
cat >"$dir/pkgconfig/freealut.pc" <<EOF
Name: freealut
Description: ALUT beside OpenAL 1.1's headers alone
Version: $(pkg-config --modversion freealut)
Requires: openal
Libs: -L$(pkg-config --variable=libdir freealut) -lalut
Cflags: -I$dir/include
EOF

# Both builds list every header that each compile opens (-H), which changes nothing in
# what they build.
# The usual build also makes the fixtures and compares the recordings, with the tests'
# own encoder.
cmake -S "$src" -B "$dir/usual" -DOGGPLAY_FIXTURES=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS=-H >/dev/null
PKG_CONFIG_PATH="$dir/pkgconfig" cmake -S "$src" -B "$dir/openal11" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-H \
    -DOPENAL_INCLUDE_DIR="$dir/include/AL" >/dev/null
for build in usual openal11; do
    if ! cmake --build "$dir/$build" --clean-first -j "$jobs" >/dev/null \
        2>"$dir/$build-headers.log"; then
        cat "$dir/$build-headers.log" >&2
        exit 1
    fi
    sed -n 's/^\.\.* //p' "$dir/$build-headers.log" | grep -E '/(al|alc|alext|alut|efx)\.h$' |
        sort -u >"$dir/$build-openal-headers.txt"
done
echo "OpenAL headers of the usual build:"
sed 's/^/    /' "$dir/usual-openal-headers.txt"
echo "OpenAL headers of the build on OpenAL 1.1's headers:"
sed 's/^/    /' "$dir/openal11-openal-headers.txt"
if ! grep -q '/alext\.h$' "$dir/usual-openal-headers.txt"; then
    echo "FAIL: the usual build did not include alext.h"
    exit 1
fi
if grep -qvF "$dir/include/AL/" "$dir/openal11-openal-headers.txt" ||
    ! grep -qxF "$dir/include/AL/al.h" "$dir/openal11-openal-headers.txt"; then
    echo "FAIL: the build on OpenAL 1.1's headers did not use those alone"
    exit 1
fi

# The fallback declarations must make the same program: with the debugging information,
# which names the folders, left out, every object file is the same.
different=""
for object in $(cd "$dir/openal11" && find . -name '*.o' | sort); do
    objcopy --strip-debug "$dir/usual/$object" "$dir/a.o"
    objcopy --strip-debug "$dir/openal11/$object" "$dir/b.o"
    cmp -s "$dir/a.o" "$dir/b.o" || different="$different $object"
done
rm -f "$dir/a.o" "$dir/b.o"
if [ -n "$different" ]; then
    echo "FAIL: other code in$different"
    exit 1
fi
echo "The object files are the same apart from their debugging information."

# Each sound plays once with each build and a second time with the usual one, which shows
# what differs between two runs of the same program.
play() {
    cat >"$dir/alsoft.conf" <<EOF
[general]
drivers = wave
frequency = 44100
channels = stereo
sample-type = int16
dither = false
[wave]
file = $dir/$2.wav
EOF
    if ! ALSOFT_CONF="$dir/alsoft.conf" "$dir/$1/oggplay" "$dir/$3.ogg" </dev/null; then
        echo "FAIL: $1/oggplay did not play $3.ogg"
        exit 1
    fi
}
failed=0
while read -r name channels rate what; do
    "$dir/usual/tests/make_tones" "$channels" "$rate" "$dir/$name.ogg"
    play usual "$name-usual" "$name"
    play openal11 "$name-openal11" "$name"
    play usual "$name-usual-again" "$name"
    echo "$what:"
    printf '    usual build twice:                 '
    "$dir/usual/tests/compare_captures" "$dir/$name-usual.wav" "$dir/$name-usual-again.wav" || failed=1
    printf '    usual and OpenAL 1.1 headers only: '
    "$dir/usual/tests/compare_captures" "$dir/$name-usual.wav" "$dir/$name-openal11.wav" || failed=1
done <<EOF
stereo 2 44100 stereo at 44100 Hz
mono 1 44100 mono at 44100 Hz
surround51 6 44100 5.1 at 44100 Hz
stereo48k 2 48000 stereo at 48000 Hz, resampled to 44100 Hz
EOF
[ "$failed" -eq 0 ] && echo "OK: both builds play every sound the same"
exit "$failed"
