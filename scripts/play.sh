#!/bin/sh
# Usage: play.sh OGGPLAY FILE FOLDER
# Plays FILE with OGGPLAY. Where no audio device opens (a container, a machine with no
# sound card), plays it again through OpenAL Soft's wave writer into FOLDER/play.wav,
# so that what would have been heard can be listened to later.
player=$1
file=$2
folder=$(cd "$3" && pwd)

errors=$(mktemp)
"$player" "$file" 2>"$errors"
status=$?
cat "$errors" >&2
if [ "$status" -ne 0 ] && grep -q '^Cannot open audio device: ' "$errors"; then
    wav="$folder/play.wav"
    conf="$folder/alsoft-wave.conf"
    printf '[general]\ndrivers = wave\nsample-type = int16\n[wave]\nfile = %s\n' "$wav" >"$conf"
    echo "No audio device here: playing $file into $wav instead."
    ALSOFT_CONF="$conf" "$player" "$file"
    status=$?
    [ "$status" -eq 0 ] && echo "Done: listen to $wav"
fi
rm -f "$errors"
exit "$status"
