#!/bin/sh
# Usage: run.sh BUILD
# Runs both benchmarks on the programs in BUILD and plots the whole-process figures
# into bench/results.png.
set -e
build=$1
data=$build/bench-data
mkdir -p "$data"
echo "== loadOggFile against the floor, in one process"
"$build/bench/load_benchmark"
echo
echo "== Whole processes, medians of paired runs (playback cut short)"
"$build/bench/process_benchmark" "$build/oggplay" "$build/bench/floor_player" \
    "$build/bench/libstop_at_once.so" "$data" "$data/results.tsv"
gnuplot -e "results='$data/results.tsv'; output='bench/results.png'" bench/plot.gp
echo "Plot: bench/results.png"
