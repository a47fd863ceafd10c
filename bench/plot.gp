# Load time and peak memory of oggplay and of the floor against the PCM that the sound
# decodes to, for each kind of sound (the blocks of the figures: stereo at 44.1 kHz,
# then 5.1 and 7.1 at 48 kHz). Called with results (the figures) and output (the PNG) set.
set terminal png size 1100,480 font ",11"
set output output
set multiplot layout 1,2 title "Load phase of oggplay against the floor (decode into one block of the right size)"
set key top left
set grid
set xlabel "PCM decoded (MiB)"
set ylabel "wall time (s)"
set title "Time: start, set-up, decode, upload, release"
plot results index 0 using 2:3 with linespoints lc 1 pt 7 title "oggplay, stereo", \
     results index 0 using 2:4 with linespoints lc 2 pt 6 dashtype 2 title "floor, stereo", \
     results index 1 using 2:3 with points lc 1 pt 5 ps 1.5 title "oggplay, 5.1", \
     results index 1 using 2:4 with points lc 2 pt 4 ps 2 title "floor, 5.1", \
     results index 2 using 2:3 with points lc 1 pt 9 ps 1.5 title "oggplay, 7.1", \
     results index 2 using 2:4 with points lc 2 pt 8 ps 2 title "floor, 7.1"
set ylabel "peak resident memory (MiB)"
set title "Peak memory"
plot results index 0 using 2:5 with linespoints lc 1 pt 7 title "oggplay, stereo", \
     results index 0 using 2:6 with linespoints lc 2 pt 6 dashtype 2 title "floor, stereo", \
     results index 1 using 2:5 with points lc 1 pt 5 ps 1.5 title "oggplay, 5.1", \
     results index 1 using 2:6 with points lc 2 pt 4 ps 2 title "floor, 5.1", \
     results index 2 using 2:5 with points lc 1 pt 9 ps 1.5 title "oggplay, 7.1", \
     results index 2 using 2:6 with points lc 2 pt 8 ps 2 title "floor, 7.1", \
     x * 2 with lines lc 0 dashtype 3 title "twice the PCM"
unset multiplot
