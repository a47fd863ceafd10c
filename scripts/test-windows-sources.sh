#!/bin/sh
# Usage: test-windows-sources.sh ZIP SOURCES JOBS
# Rebuilds the Windows zip from its sources archive alone, as the archive's README.txt
# tells, in a network namespace of its own (no network at all) and with a cache folder
# of its own, so that nothing but the archive can serve: the libraries' tarballs, the
# project's tree and its scripts. Then the zip as built and the zip as rebuilt must hold
# the same files, and their oggplay.exe, each with its own DLLs, must record the same
# sound of the sample through OpenAL Soft's wave writer under Wine, sample for sample.
set -e
top=$(cd "$(dirname "$0")/.." && pwd -P)
zip=$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")
sources=$(cd "$(dirname "$2")" && pwd -P)/$(basename "$2")
jobs=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/oggplay/wine}"

(cd "$work" && unzip -q "$sources")
archive=$(find "$work" -mindepth 1 -maxdepth 1 -type d)
tree=$(find "$archive" -mindepth 1 -maxdepth 1 -type d -name 'oggplay-*')
# The rebuild, as a user without network would run it. unshare -r maps this user to
# root in the namespace, which network namespaces need; the files stay this user's.
unshare -rn sh -c 'cd "$1" && XDG_CACHE_HOME="$2/cache" OGGPLAY_WINDOWS_SOURCES="$3" \
    make windows JOBS="$4"' sh "$tree" "$work" "$archive/libraries" "$jobs" \
    >"$work/rebuild.log" 2>&1 || {
    tail -n 40 "$work/rebuild.log"
    echo "FAILED: the zip does not rebuild from its sources alone"
    exit 1
}
rebuilt=$tree/build/$(basename "$zip")

failed=""
unzip -Z1 "$zip" | sort >"$work/built.list"
unzip -Z1 "$rebuilt" | sort >"$work/rebuilt.list"
if ! cmp -s "$work/built.list" "$work/rebuilt.list"; then
    echo "FAILED: the rebuilt zip holds other files:"
    diff "$work/built.list" "$work/rebuilt.list" || true
    failed=yes
fi

# The sound recorded, without the silence before and after it, whose length depends on
# the run: one stereo frame of 16-bit samples a line.
mkdir -p "$WINEPREFIX"
wineboot -u >/dev/null 2>&1
wineserver -w
printf '[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\nsample-type = int16
dither = false\n[wave]\nfile = %s\n' "$(winepath -w "$work/played.wav")" >"$work/wave.ini"
export ALSOFT_CONF="$(winepath -w "$work/wave.ini")"
record() {
    mkdir -p "$work/$1"
    (cd "$work/$1" && unzip -q "$2")
    folder=$(dirname "$(find "$work/$1" -name oggplay.exe)")
    rm -f "$work/played.wav"
    (cd "$folder" && wine oggplay.exe "$(winepath -w "$top/sample/sample.ogg")") || {
        echo "FAILED: the $1 zip did not play the sample"
        return 1
    }
    data=$(grep -obUa data "$work/played.wav" | head -n 1 | cut -d: -f1)
    tail -c +$((data + 9)) "$work/played.wav" | od -A n -v -t x4 -w4 |
        awk '{ line[NR] = $1 } $1 != "00000000" { if (!first) first = NR; last = NR }
            END { if (first) for (i = first; i <= last; i++) print line[i] }' \
            >"$work/$1.frames"
}
record built "$zip"
record rebuilt "$rebuilt"
wineserver -w
frames=$(wc -l <"$work/built.frames")
if [ "$frames" -lt $((4 * 44100 - 4410)) ]; then
    echo "FAILED: the zip as built recorded $frames frames of sound"
    failed=yes
elif ! cmp -s "$work/built.frames" "$work/rebuilt.frames"; then
    echo "FAILED: the rebuilt zip plays another sound ($(wc -l <"$work/rebuilt.frames") frames)"
    failed=yes
fi
[ -z "$failed" ] && echo "The zip rebuilds from its sources alone, and plays the same sound ($frames frames)."
