#!/bin/sh
# Usage: run.sh BUILD
# Runs both benchmarks on the programs in BUILD, keeps the whole-process figures of this
# release in bench/results-debianN.tsv and plots them, with those of the other release
# where they are there, into bench/results.png. Everything runs on one core (BENCH_CPU,
# default 1), so that moves between cores add no noise to either side.
set -e
build=$1
pin="taskset -c ${BENCH_CPU:-1}"
data=$build/bench-data
. /etc/os-release
results=bench/results-$ID$VERSION_ID.tsv
mkdir -p "$data"
openal=$(dpkg-query -W -f="\${Version}" libopenal1 | sed "s/^[0-9]*://; s/-[^-]*$//")
echo "== $PRETTY_NAME, OpenAL Soft $openal"
echo "== loadOggFile against the floor, in one process"
$pin "$build/bench/load_benchmark" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true
echo
echo "== Whole processes, medians of paired runs (playback cut short)"
$pin "$build/bench/process_benchmark" "$build/oggplay" "$build/bench/floor_player" \
    "$build/bench/libstop_at_once.so" "$data" "$results"
sh bench/plot.sh
