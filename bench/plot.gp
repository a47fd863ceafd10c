# Load time and peak memory of oggplay and of the floor against the PCM that the sound
# decodes to, on each release whose figures are there (d12, d13: file names, or empty).
# One colour a release; oggplay solid with filled marks, the floor dashed with open ones;
# stereo at 44.1 kHz as lines, 5.1 and 7.1 at 48 kHz as single marks.
set terminal png size 1200,520 font ",11"
set output output
files = (d12 ne "" ? d12 . " " : "") . d13
release(f) = f eq d12 ? "Debian 12 (OpenAL Soft 1.19)" : "Debian 13 (OpenAL Soft 1.24)"
set multiplot layout 1,2 title "Load phase of oggplay against the floor (decode into one block of the right size)"
set key top left
set grid
set xlabel "PCM decoded (MiB)"
set ylabel "wall time (s)"
set title "Time: start, set-up, decode, upload, release"
plot for [i=1:words(files)] word(files, i) index 0 using 2:3 with linespoints lc i pt 7 \
         title release(word(files, i)) . ", oggplay", \
     for [i=1:words(files)] word(files, i) index 0 using 2:4 with linespoints lc i pt 6 dt 2 \
         title release(word(files, i)) . ", floor", \
     for [i=1:words(files)] word(files, i) index 1:2 using 2:3 with points lc i pt 5 ps 1.5 notitle, \
     for [i=1:words(files)] word(files, i) index 1:2 using 2:4 with points lc i pt 4 ps 2 notitle
set ylabel "peak resident memory (MiB)"
set title "Peak memory, against one and two copies of the PCM"
plot for [i=1:words(files)] word(files, i) index 0 using 2:5 with linespoints lc i pt 7 \
         title release(word(files, i)) . ", oggplay", \
     for [i=1:words(files)] word(files, i) index 0 using 2:6 with linespoints lc i pt 6 dt 2 \
         title release(word(files, i)) . ", floor", \
     for [i=1:words(files)] word(files, i) index 1:2 using 2:5 with points lc i pt 5 ps 1.5 notitle, \
     for [i=1:words(files)] word(files, i) index 1:2 using 2:6 with points lc i pt 4 ps 2 notitle, \
     word(files, 1) index 0 using 2:($2 + $7) with lines lc 0 dt 3 title "start-up + PCM", \
     word(files, 1) index 0 using 2:(2 * $2 + $7) with lines lc 0 dt 4 title "start-up + twice the PCM"
unset multiplot
