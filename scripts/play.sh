#!/bin/sh
# Usage: play.sh OGGPLAY FILE FOLDER [LOAD_FILE]
# Plays FILE with OGGPLAY, saying what it plays (with its length, where LOAD_FILE, the
# loader alone of tests/load_file.cpp, is given) and when it is done, since oggplay says
# nothing on success. Where no audio device opens (a container, a machine with no sound
# card), plays it again through OpenAL Soft's wave writer into FOLDER/play.wav, so that
# what would have been heard can be listened to later.
player=$1
file=$2
shown=$3
folder=$(cd "$3" && pwd)
loader=$4

# The length of FILE as the loader decodes it, chained streams included: its PCM, in
# 16-bit mono or stereo frames (--stereo-only mixes more channels down), over its rate.
length() {
    "$loader" --stereo-only --print "$file" 2>/dev/null | {
        read -r format rate || exit 1
        bytes=$(wc -c)
        # AL_FORMAT_MONO16 is 0x1101; the other is AL_FORMAT_STEREO16.
        channels=2
        [ "$format" -ne 4353 ] || channels=1
        awk -v bytes="$bytes" -v rate="$rate" -v channels="$channels" 'BEGIN {
            seconds = bytes / (2 * channels * rate)
            if (seconds < 60) printf "%.1f s\n", seconds
            else printf "%d min %02d s\n", seconds / 60, seconds % 60
        }'
    }
}

seconds=""
[ -z "$loader" ] || seconds=$(length) || seconds=""
echo "play: $file${seconds:+ ($seconds)}"
errors=$(mktemp)
"$player" "$file" 2>"$errors"
status=$?
cat "$errors" >&2
if [ "$status" -ne 0 ] && grep -q '^Cannot open audio device: ' "$errors"; then
    wav="$folder/play.wav"
    conf="$folder/alsoft-wave.conf"
    printf '[general]\ndrivers = wave\nsample-type = int16\n[wave]\nfile = %s\n' "$wav" >"$conf"
    echo "play: no audio device here, so it plays into $shown/play.wav instead, through OpenAL Soft's wave writer"
    ALSOFT_CONF="$conf" "$player" "$file"
    status=$?
    [ "$status" -ne 0 ] || echo "play: done; listen to $shown/play.wav"
elif [ "$status" -eq 0 ]; then
    echo "play: done"
fi
rm -f "$errors"
exit "$status"
