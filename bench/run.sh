#!/bin/sh
# Usage: run.sh BUILD
# Runs both benchmarks on the programs in BUILD and plots the whole-process figures
# into bench/results.png. Everything runs on one core (BENCH_CPU, default 1), so that
# moves between cores add no noise to either side.
set -e
build=$1
pin="taskset -c ${BENCH_CPU:-1}"
data=$build/bench-data
mkdir -p "$data"
echo "== loadOggFile against the floor, in one process"
$pin "$build/bench/load_benchmark" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true
echo
echo "== Whole processes, medians of paired runs (playback cut short)"
$pin "$build/bench/process_benchmark" "$build/oggplay" "$build/bench/floor_player" \
    "$build/bench/libstop_at_once.so" "$data" "$data/results.tsv"
gnuplot -e "results='$data/results.tsv'; output='bench/results.png'" bench/plot.gp
echo "Plot: bench/results.png"
