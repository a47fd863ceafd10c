#!/bin/sh
# Usage: test-windows.sh ZIP
# Unpacks the Windows zip and runs its oggplay.exe under Wine on a table of cases, with
# OpenAL Soft's wave writer as the device: the sample under its own name and under names
# that no one ANSI code page holds, the usage line, a missing file, a text file, no
# device, with stderr in a file and on a console; OpenAL Soft's settings where the README
# tells users to put them; Ctrl+C. Each case must end with its status and its one line
# on stderr, or, played, with nothing written and the sound recorded. And the README's
# path of the unpacked zip must be the zip's own folder, and the sources archive that it
# names must be beside the zip; what the zip owes to the authors of what it ships is
# checked by check-windows-notices.sh.
# The Wine prefix is $WINEPREFIX, or one kept in ~/.cache/oggplay/wine (or
# $XDG_CACHE_HOME).
set -e
top=$(cd "$(dirname "$0")/.." && pwd -P)
zip=$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Wine takes the names of Unix files in the locale's encoding.
export LC_ALL=C.UTF-8 WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/oggplay/wine}"
mkdir -p "$WINEPREFIX"
# A new prefix is made here, with Wine's own messages, rather than in the first case.
wineboot -u >/dev/null 2>&1
wineserver -w

(cd "$work" && unzip -q "$zip")
program=$(find "$work" -name oggplay.exe)
folder=$(dirname "$program")
cp "$top/sample/sample.ogg" "$folder/sample.ogg"
cp "$top/sample/sample.ogg" "$folder/日本語.ogg"
cp "$top/sample/sample.ogg" "$folder/Björk.ogg"
echo "Not a sound." >"$folder/notes.txt"
printf '[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\nsample-type = int16
dither = false\n[wave]\nfile = %s\n' "$(winepath -w "$work/played.wav")" >"$work/wave.ini"
printf '[general]\ndrivers = nosuchdriver\n' >"$work/none.ini"

# The README tells where the zip's one folder lands when unpacked, by its name, and names
# the sources archive beside the zip.
top=$(unzip -Z1 "$zip" | cut -d/ -f1 | sort -u)
readme=$(sed 's/\r$//' "$folder/README-windows.txt")
failed=""
if [ "$top" != "$(basename "$folder")" ]; then
    echo "FAILED: the zip holds the folders '$top', not one"
    failed=yes
fi
case "$readme" in
*"@"[A-Z]*"@"*)
    echo "FAILED: README-windows.txt keeps a placeholder"
    failed=yes
    ;;
*"%LOCALAPPDATA%\\Programs\\$top\\oggplay.exe"*) ;;
*)
    echo "FAILED: README-windows.txt does not give the path that unpacking $top makes"
    failed=yes
    ;;
esac
# And where the sources are: the archive beside the zip, by its name.
case "$readme" in
*"$top-sources.zip"*) [ -f "$(dirname "$zip")/$top-sources.zip" ] || {
    echo "FAILED: there is no $top-sources.zip beside the zip, which README-windows.txt names"
    failed=yes
} ;;
*)
    echo "FAILED: README-windows.txt does not name $top-sources.zip"
    failed=yes
    ;;
esac
sh "$(dirname "$0")/check-windows-notices.sh" "$zip" || failed=yes

# OpenAL Soft's own files of settings, which the README tells users to write: the one in
# the user's %APPDATA%, and the one beside oggplay.exe.
appdata=$(winepath -u "$(wine cmd /c echo %APPDATA% | sed 's/\r$//')")
mkdir -p "$appdata"

# Where stderr goes (a file, or a console: the line as the console shows it, between two
# looks at its code page, which must be the same) | the file named (none for no
# argument) | the configuration (a file in ALSOFT_CONF; appdata and beside: wave.ini as
# %APPDATA%\alsoft.ini or as alsoft.ini beside oggplay.exe, with no ALSOFT_CONF) | the
# status, as Wine hands it on (255 for -1) | stderr, a pattern.
cases='file|sample.ogg|wave|0|
file|sample.ogg|appdata|0|
file|sample.ogg|beside|0|
file||wave|255|Syntax: *oggplay.exe OGGFile
file|missing.ogg|wave|255|Cannot open missing.ogg for reading...
file|notes.txt|wave|255|Error opening notes.txt for decoding...
file|sample.ogg|none|255|Cannot open audio device: *
file|日本語.ogg|wave|0|
file|Björk.ogg|wave|0|
file|Ärger.ogg|wave|255|Cannot open Ärger.ogg for reading...
console|日本語.ogg|wave|0|
console|Ärger.ogg|wave|255|Cannot open Ärger.ogg for reading...'

while IFS='|' read -r to file conf status line; do
    rm -f "$work/played.wav" "$appdata/alsoft.ini" "$folder/alsoft.ini"
    unset ALSOFT_CONF
    case "$conf" in
    appdata) cp "$work/wave.ini" "$appdata/alsoft.ini" ;;
    beside) cp "$work/wave.ini" "$folder/alsoft.ini" ;;
    *) export ALSOFT_CONF="$(winepath -w "$work/$conf.ini")" ;;
    esac
    actual=0
    problem=""
    if [ "$to" = file ]; then
        set -- ${file:+"$file"}
        (cd "$folder" && wine oggplay.exe "$@" >"$work/stdout" 2>"$work/stderr") || actual=$?
        [ -s "$work/stdout" ] && problem=", stdout is '$(cat "$work/stdout")'"
        # A stream in text mode ends its lines in CR LF.
        errors=$(sed 's/\r$//' "$work/stderr")
    else
        # script gives Wine a terminal, which Wine makes the console of the program. The
        # console moves the cursor on over a blank written alone; its other escapes and
        # its line ends are taken out.
        (cd "$folder" && script -qec "wine cmd /v:on /c \"chcp & oggplay.exe $file & \
            set status=!errorlevel! & chcp & exit !status!\"" /dev/null \
            </dev/null >"$work/console") || actual=$?
        output=$(sed 's/\x1b\[1C/ /g; s/\x1b\[[?0-9;]*[a-zA-Z]//g; s/\r//g' "$work/console")
        before=$(printf '%s\n' "$output" | head -n 1)
        after=$(printf '%s\n' "$output" | tail -n 1)
        errors=$(printf '%s\n' "$output" | sed '1d;$d')
        case "$before" in
        "Active code page: "*) [ "$after" = "$before" ] ||
            problem=", the console went from '$before' to '$after'" ;;
        *) problem=", the console shows '$output'" ;;
        esac
    fi
    case "$errors" in
    $line) ;;
    *) problem="$problem, stderr is '$errors'" ;;
    esac
    [ "$actual" -eq "$status" ] || problem="$problem, status $actual"
    # 16-bit stereo at 44.1 kHz, and at least the four seconds of the sample. The size
    # is the file's: the header has its own only once the device has been closed.
    wav=$work/played.wav
    if [ "$status" -eq 0 ] && [ ! -f "$wav" ]; then
        problem="$problem, nothing recorded"
    elif [ "$status" -eq 0 ]; then
        data=$(grep -obUa data "$wav" | head -n 1 | cut -d: -f1)
        rate=$(od -A n -t u4 -j 24 -N 4 "$wav" | tr -d ' ')
        format=$(od -A n -t u2 -j 22 -N 2 "$wav" | tr -d ' ')x$(
            od -A n -t u2 -j 34 -N 2 "$wav" | tr -d ' ')
        size=$(($(stat -c %s "$wav") - ${data:-0} - 8))
        [ -n "$data" ] && [ "$rate" = 44100 ] && [ "$format" = 2x16 ] &&
            [ "$size" -ge $((4 * 44100 * 4)) ] ||
            problem="$problem, recorded $size bytes of ${format}-bit at $rate Hz"
    fi
    if [ -n "$problem" ]; then
        printf 'FAILED: oggplay.exe %s to a %s, %s: %s\n' "$file" "$to" "$conf" "${problem#, }"
        failed=yes
    fi
done <<EOF
$cases
EOF
rm -f "$appdata/alsoft.ini" "$folder/alsoft.ini"

# Ctrl+C on the console, typed once half a second of the sample is recorded: oggplay
# ends there, with nothing written, and the recording holds less than the sample's four
# seconds. Wine's own handler then ends the process with status 0, where Windows gives
# STATUS_CONTROL_C_EXIT, so the status is not looked at. Each wait ends within 10 s.
export ALSOFT_CONF="$(winepath -w "$work/wave.ini")"
rm -f "$work/played.wav" "$work/ended"
wait_for() {
    tries=0
    while ! eval "$1" && [ $tries -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
}
{
    wait_for '[ "$(stat -c %s "$work/played.wav" 2>/dev/null || echo 0)" -gt 88200 ]'
    printf '\003'
    wait_for '[ -f "$work/ended" ]'
} | (
    # The marker is touched here, not in the console's shell: Ctrl+C reaches that shell
    # too, and dash, unlike bash, ends on it before any command after Wine's.
    cd "$folder" && script -qc "wine oggplay.exe sample.ogg" /dev/null >"$work/console"
    touch "$work/ended"
)
output=$(sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g; s/\r//g; s/^^C//' "$work/console")
size=$(stat -c %s "$work/played.wav" 2>/dev/null || echo 0)
if [ ! -f "$work/ended" ] || [ -n "$output" ] || [ "$size" -ge $((4 * 44100 * 4)) ]; then
    echo "FAILED: Ctrl+C: the console shows '$output', $size bytes recorded"
    failed=yes
fi
wineserver -w
[ -z "$failed" ] && echo "Every Windows case passed."
