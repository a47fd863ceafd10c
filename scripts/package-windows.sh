#!/bin/sh
# Usage: package-windows.sh BUILD PREFIX FOLDER
# Makes FOLDER/oggplay-VERSION-win64.zip from the Windows build in BUILD: oggplay.exe and
# every DLL that it loads, found by walking their imports, beside it and stripped; the
# licence texts of all of them; and README-windows.txt. The DLLs come from PREFIX/bin
# (build-windows-deps.sh) or from the cross compiler's own folders; any other import is
# one of Windows' own.
set -e
top=$(cd "$(dirname "$0")/.." && pwd -P)
build=$(cd "$1" && pwd -P)
prefix=$2
folder=$(mkdir -p "$3" && cd "$3" && pwd -P)
target=x86_64-w64-mingw32
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=oggplay-$version-win64
stage=$build/zip/$name
zip=$folder/$name.zip

# Where a DLL of that name is found, or nothing.
locate() {
    found=$(find "$prefix/bin" -maxdepth 1 -iname "$1" | head -n 1)
    if [ -z "$found" ]; then
        found=$($target-gcc-posix -print-file-name="$1")
        [ "$found" != "$1" ] && found=$(readlink -f "$found") || found=""
    fi
    echo "$found"
}

rm -rf "$build/zip" "$zip"
mkdir -p "$stage/licences"
cp "$build/oggplay.exe" "$stage/"
# Each file shipped is walked once; the DLLs that it brings in are walked next.
walk=oggplay.exe
while [ -n "$walk" ]; do
    next=""
    for file in $walk; do
        for dll in $($target-objdump -p "$stage/$file" | sed -n 's/^\tDLL Name: //p'); do
            [ -e "$stage/$dll" ] && continue
            path=$(locate "$dll")
            [ -n "$path" ] || continue
            cp "$path" "$stage/$dll"
            next="$next $dll"
            # The compiler's runtime DLLs come with the Debian package that holds them.
            case "$path" in
            "$prefix"/*) ;;
            *)
                package=$(dpkg-query -S "$path" | cut -d: -f1)
                cp "/usr/share/doc/$package/copyright" "$stage/licences/$package-copyright.txt"
                ;;
            esac
        done
    done
    walk=$next
done
for file in "$stage"/*.exe "$stage"/*.dll; do
    $target-strip "$file"
done

cp "$top/LICENSE" "$stage/LICENSE.txt"
cp "$prefix"/licences/* "$stage/licences/"
cp "$top/windows/README-windows.txt" "$stage/"
# Text files with Windows line ends, for the editors that still want them.
(cd "$build/zip" && zip -qr -X "$zip" "$name" -x '*.txt' && zip -qr -X -l "$zip" "$name" -i '*.txt')
echo "Built $zip"
