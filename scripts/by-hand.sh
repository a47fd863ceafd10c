#!/bin/sh
# Usage: by-hand.sh
# On a machine with nothing of the project's yet (the fresh Debian 13 bed): the set-up of
# `make build`, which must install none of the tests' packages, then the README's build
# by hand, then the sample played through OpenAL Soft's wave writer, as `make play` does
# where no device opens, which must record the whole sample.
set -e

fail() {
    echo "by-hand: $*" >&2
    exit 1
}

sh scripts/setup.sh player
for package in libgtest-dev libbenchmark-dev pulseaudio pipewire wireplumber jackd2; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        fail "the player's set-up installed $package, which only the tests need"
    fi
done

cmake -S . -B build
cmake --build build
[ ! -e build/tests ] || fail "the build by hand built the tests"

sh scripts/play.sh build/oggplay sample/sample.ogg build
wav=build/play.wav
[ -s $wav ] || fail "nothing was played into $wav"
# The header gives the channels and the rate at bytes 22 and 24; the samples follow its
# "data" tag and that tag's 4-byte length. The sample lasts four seconds.
channels=$(od -A n -t u2 -j 22 -N 2 $wav | tr -d ' ')
rate=$(od -A n -t u4 -j 24 -N 4 $wav | tr -d ' ')
data=$(grep -obUa -m 1 data $wav | head -n 1 | cut -d : -f 1)
od -A n -t d2 -v -j $((data + 8)) $wav | awk -v frame="$channels" -v rate="$rate" '
    { for (i = 1; i <= NF; i++) { n++; v = $i < 0 ? -$i : $i; if (v > peak) peak = v } }
    END {
        seconds = n / frame / rate
        printf "by-hand: played %.2f s into build/play.wav, peak %d\n", seconds, peak
        exit !(seconds >= 3.9 && peak >= 1000)
    }' || fail "$wav lacks the sample's sound"
