#!/bin/sh
# Usage: fuzz.sh SECONDS [INSTANCES]
# Fuzzes the loader with AFL++ for SECONDS on INSTANCES cores (default 4), built with
# AddressSanitizer and UndefinedBehaviorSanitizer, starting from short files of every
# kind. What makes it crash or hang is copied into tests/fuzz_corpus/, with the fewest
# inputs that still reach all it reached; the tests replay them.
set -e
seconds=${1:?Usage: fuzz.sh SECONDS [INSTANCES]}
instances=${2:-4}
build=build-fuzz
out=$build/findings

AFL_USE_ASAN=1 AFL_USE_UBSAN=1 CC=afl-clang-fast CXX=afl-clang-fast++ \
    cmake -S . -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOGGPLAY_FIXTURES=ON >/dev/null
AFL_USE_ASAN=1 AFL_USE_UBSAN=1 cmake --build $build -j "$(nproc)" --target load_file make_fuzz_seeds
rm -rf $build/seeds && mkdir -p $build/seeds
$build/tests/make_fuzz_seeds $build/seeds
cp tests/fuzz_corpus/* $build/seeds/ 2>/dev/null || true

export AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1
rm -rf $out
# Every other secondary runs without the multichannel formats, to reach the downmix.
i=1
while [ "$i" -lt "$instances" ]; do
    mode=$([ $((i % 2)) -eq 1 ] && echo --stereo-only || true)
    afl-fuzz -S "s$i" -i $build/seeds -o $out -V "$seconds" -t 2000 -m none \
        -- $build/tests/load_file $mode @@ >"$build/fuzz-s$i.log" 2>&1 &
    i=$((i + 1))
done
afl-fuzz -M main -i $build/seeds -o $out -V "$seconds" -t 2000 -m none \
    -- $build/tests/load_file @@ >"$build/fuzz-main.log" 2>&1
wait

afl-whatsup -s $out || true

# Keep what it found: every crash and hang, and the fewest inputs that still reach all
# it reached, so that the tests replay them.
mkdir -p tests/fuzz_corpus
for finding in $out/*/crashes/id:* $out/*/hangs/id:*; do
    [ -f "$finding" ] || continue
    kind=$(basename "$(dirname "$finding")")
    cp "$finding" "tests/fuzz_corpus/$kind-$(sha1sum "$finding" | cut -c1-12).ogg"
done
# afl-cmin refuses to run in /tmp or /var/tmp, which it cannot use safely, and checks
# its target, its folders and the folder it runs in: it works in a private folder of the
# user's cache, wherever this tree is, removed at the end.
cache=${XDG_CACHE_HOME:-$HOME/.cache}
mkdir -p "$cache"
work=$(mktemp -d "$cache/oggplay-cmin.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
cp $build/tests/load_file "$work/load_file"
mkdir "$work/queue" "$work/minimal"
for item in $out/*/queue/id:* tests/fuzz_corpus/cover-*; do
    if [ -f "$item" ]; then
        cp "$item" "$work/queue/$(sha1sum "$item" | cut -c1-12)"
    fi
done
# The fewest inputs that cover all the loader reaches in either mode.
for mode in "" --stereo-only; do
    rm -rf "$work/kept"
    (cd "$work" && afl-cmin -i queue -o kept -t 5000 -m none -- ./load_file $mode @@ >/dev/null)
    cp -f "$work"/kept/* "$work/minimal/"
done
rm -f tests/fuzz_corpus/cover-*
for item in "$work"/minimal/*; do
    cp "$item" "tests/fuzz_corpus/cover-$(basename "$item").ogg"
done
ls tests/fuzz_corpus | wc -l
