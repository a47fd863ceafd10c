#!/bin/sh
# Usage: plot.sh
# Plots the figures that `make bench` kept for each release (bench/results-debian12.tsv,
# bench/results-debian13.tsv, whichever are there) into bench/results.png.
set -e
cd "$(dirname "$0")"
d12=results-debian12.tsv
d13=results-debian13.tsv
[ -f $d12 ] || d12=
[ -f $d13 ] || d13=
gnuplot -e "d12='$d12'; d13='$d13'; output='results.png'" plot.gp
echo "Plot: bench/results.png"
