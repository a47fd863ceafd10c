#!/bin/sh
# Usage: fuzz.sh SECONDS [INSTANCES]
# Fuzzes the loader with AFL++ for SECONDS on INSTANCES cores (default 4), built with
# AddressSanitizer and UndefinedBehaviorSanitizer, starting from short files of every
# kind. What makes it crash or hang is copied into tests/fuzz_corpus/, which the tests
# replay.
set -e
seconds=${1:?Usage: fuzz.sh SECONDS [INSTANCES]}
instances=${2:-4}
build=build-fuzz
out=$build/findings

AFL_USE_ASAN=1 AFL_USE_UBSAN=1 CC=afl-clang-fast CXX=afl-clang-fast++ \
    cmake -S . -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
AFL_USE_ASAN=1 AFL_USE_UBSAN=1 cmake --build $build -j "$(nproc)" --target load_file make_fuzz_seeds
rm -rf $build/seeds && mkdir -p $build/seeds
$build/tests/make_fuzz_seeds $build/seeds
cp tests/fuzz_corpus/* $build/seeds/ 2>/dev/null || true

export AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1
rm -rf $out
i=1
while [ "$i" -lt "$instances" ]; do
    afl-fuzz -S "s$i" -i $build/seeds -o $out -V "$seconds" -t 2000 -m none \
        -- $build/tests/load_file @@ >"$build/fuzz-s$i.log" 2>&1 &
    i=$((i + 1))
done
afl-fuzz -M main -i $build/seeds -o $out -V "$seconds" -t 2000 -m none \
    -- $build/tests/load_file @@ >"$build/fuzz-main.log" 2>&1
wait

afl-whatsup -s $out || true
mkdir -p tests/fuzz_corpus
for finding in $out/*/crashes/id:* $out/*/hangs/id:*; do
    [ -f "$finding" ] || continue
    cp "$finding" "tests/fuzz_corpus/$(sha1sum "$finding" | cut -c1-16)"
done
ls tests/fuzz_corpus
