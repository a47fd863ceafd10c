#!/bin/sh
# Usage: check-windows-notices.sh ZIP
# What the Windows zip owes to the authors of what it ships, and the sources archive
# beside it, checked without Wine: the notices of the code that OpenAL Soft and libsoxr
# build in and the terms of GCC's runtime, each with every line as its source has it;
# README-windows.txt naming each file of licences and the terms of each DLL, the Debian
# versions of the sources, and readable by Notepad before Windows 10 1903 (a byte-order
# mark, CR LF); and the sources archive's commit of oggplay and versions of its
# tarballs. Prints a line for each failure and fails if there is one.
set -e
top=$(cd "$(dirname "$0")/.." && pwd -P)
zip=$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")
name=$(basename "$zip" .zip)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && unzip -q "$zip")
folder=$work/$name
failed=""
fail() {
    echo "FAILED: $*"
    failed=yes
}

sourcesZip=$(dirname "$zip")/$name-sources.zip
[ -f "$sourcesZip" ] || {
    echo "FAILED: there is no $name-sources.zip beside the zip"
    exit 1
}
(cd "$work" && unzip -q "$sourcesZip")
sources=$work/$name-sources
libraries=$sources/libraries

# The file ($1) that a notice comes from ($2): a file of the zip, of this machine, or of
# a library's tarball in the sources archive (PACKAGE:PATTERN of its path).
source_of() {
    case "$2" in
    /*) cp "$2" "$1" ;;
    *:*)
        tarball=$(awk -v package="${2%%:*}" '$2 ~ ("^" package "_") { print $2 }' \
            "$libraries/SHA256SUMS")
        tar -xOf "$libraries/$tarball" --wildcards "${2#*:}" >"$1"
        ;;
    *) sed 's/\r$//' "$folder/$2" >"$1" ;;
    esac
}

# Each notice in licences | where it comes from | a pattern of its text, which must
# match it whole. Every line of it must be in its source, as a part of a line there.
notices='openal-soft-bs2b.txt|openal-soft:*/core/bs2b.cpp|Copyright (c) 2005 Boris Mikhaylov*IN THE SOFTWARE.
openal-soft-LICENSE-pffft.txt|openal-soft:*/LICENSE-pffft|A modified PFFFT*Julien Pommier*WITH THE?SOFTWARE.
libsoxr-pffft.txt|libsoxr:*/src/pffft.c|Copyright (c) 2013  Julien Pommier*UCAR*Pretty Fast FFT*
gcc-runtime-library-exception.txt|licences/gcc-mingw-w64-x86-64-posix-runtime-copyright.txt|GCC RUNTIME LIBRARY EXCEPTION?*Version 3.1,*license of GCC.
GPL-3.txt|/usr/share/common-licenses/GPL-3|*GNU GENERAL PUBLIC LICENSE?*Version 3, 29 June 2007*END OF TERMS AND CONDITIONS*
mingw-w64-x86-64-dev-copyright.txt|/usr/share/doc/mingw-w64-x86-64-dev/copyright|*winpthreads/[*]?Copyright: *?License: expat?*'
while IFS='|' read -r notice from pattern; do
    file=$folder/licences/$notice
    [ -f "$file" ] || {
        fail "the zip has no licences/$notice"
        continue
    }
    text=$(sed 's/\r$//' "$file")
    case "$text" in
    $pattern) ;;
    *) fail "licences/$notice is not the notice that it should be" ;;
    esac
    source_of "$work/source" "$from" 2>/dev/null || {
        fail "there is no $from to hold licences/$notice"
        continue
    }
    printf '%s\n' "$text" | while IFS= read -r line; do
        [ -z "$line" ] || grep -qF -- "$line" "$work/source" || {
            echo "FAILED: licences/$notice has a line that $from does not: '$line'"
            exit 1
        }
    done || failed=yes
done <<EOF
$notices
EOF

# Notepad before Windows 10 1903 reads a file as UTF-8 only after a byte-order mark.
readme=$folder/README-windows.txt
[ "$(head -c 3 "$readme" | od -A n -t x1 | tr -d ' ')" = efbbbf ] ||
    fail "README-windows.txt does not start with a UTF-8 byte-order mark"
[ -z "$(grep -v "$(printf '\r')\$" "$readme" | head -n 1)" ] ||
    fail "README-windows.txt has lines that do not end in CR LF"
text=$(sed 's/\r$//' "$readme")

# Its licences: every file of licences named, none named that the zip lacks, and every
# DLL with its terms there (libvorbis*.dll stands for both of libvorbis').
terms=$(printf '%s\n' "$text" | sed -n '/^Licences$/,/^Sources$/p')
for file in "$folder"/licences/*; do
    case "$terms" in
    *"$(basename "$file")"*) ;;
    *) fail "README-windows.txt does not name licences/$(basename "$file")" ;;
    esac
done
for file in $(printf '%s\n' "$terms" | grep -o '[A-Za-z0-9_.+-]*\.txt' | sort -u); do
    [ -f "$folder/licences/$file" ] ||
        fail "README-windows.txt names licences/$file, which the zip lacks"
done
printf '%s\n' "$terms" | grep -o '[A-Za-z0-9_*+-]*\.dll' >"$work/named"
for dll in "$folder"/*.dll; do
    dll=$(basename "$dll")
    found=""
    while read -r named; do
        case "$dll" in $named) found=yes ;; esac
    done <"$work/named"
    [ -n "$found" ] || fail "README-windows.txt gives no terms of $dll"
done

# Where the sources are and that they go with the zip, and the source packages of
# Debian that the libraries and the runtime come from, as the sources archive has them.
case "$(printf '%s\n' "$text" | tr -s ' \n' '  ')" in
*"$name-sources.zip"*"hands this zip on to others hands the sources zip on with it"*) ;;
*) fail "README-windows.txt does not tell that $name-sources.zip goes with the zip" ;;
esac
while read -r package version; do
    printf '%s\n' "$text" | grep -qxF "    $package $version" ||
        fail "README-windows.txt does not give $package $version, which libraries/VERSIONS has"
done <"$libraries/VERSIONS"
for package in gcc-mingw-w64 mingw-w64; do
    line=$(printf '%s\n' "$text" | grep -x "    $package [^ ]*" || true)
    [ -n "$line" ] && grep -qF "source package $package ${line##* }" "$sources/toolchain.txt" ||
        fail "README-windows.txt does not give the version of $package that toolchain.txt has"
done

# Each tarball with its Debian version, and the commit of oggplay: this tree's, where the
# zip was made from it.
while read -r _ tarball; do
    package=${tarball%%_*}
    upstream=${tarball#*_}
    upstream=${upstream%.orig.tar.*}
    version=$(awk -v package="$package" '$1 == package { print $2 }' "$libraries/VERSIONS")
    debian=${version#*:}
    [ "${debian%-*}" = "$upstream" ] ||
        fail "libraries/VERSIONS gives $package '$version' for $tarball"
done <"$libraries/SHA256SUMS"
commit=$(cat "$sources"/oggplay-*/COMMIT 2>/dev/null || true)
if ! printf '%s\n' "$commit" | grep -qxE '[0-9a-f]{40}(, with changes not committed)?'; then
    fail "the sources archive gives the commit of oggplay as '$commit'"
elif [ "$(git -C "$top" rev-parse --show-toplevel 2>/dev/null)" = "$top" ] &&
    [ "${commit%%,*}" != "$(git -C "$top" rev-parse HEAD)" ]; then
    fail "the sources archive gives the commit $commit, not this tree's"
fi
[ -z "$failed" ]
