# Load time and peak memory of oggplay and of the floor against the sound's length.
# Called with results (the figures) and output (the PNG) set.
set terminal png size 1000,420 font ",11"
set output output
set multiplot layout 1,2 title "Load phase of oggplay against the floor (decode into one block of the right size)"
set key top left
set grid
set xlabel "length of the sound (minutes, 44.1 kHz stereo)"
set ylabel "wall time (s)"
set title "Time: start, set-up, decode, upload, release"
plot results using 1:3 with linespoints title "oggplay", \
     results using 1:4 with linespoints title "floor"
set ylabel "peak resident memory (MiB)"
set title "Peak memory"
plot results using 1:5 with linespoints title "oggplay", \
     results using 1:6 with linespoints title "floor", \
     results using 1:(2*$2) with lines dashtype 2 title "twice the PCM"
unset multiplot
