#!/bin/sh
# Usage: package-windows.sh BUILD PREFIX FOLDER
# Makes FOLDER/oggplay-VERSION-win64.zip from the Windows build in BUILD: oggplay.exe and
# every DLL that it loads, found by walking their imports, beside it and stripped; the
# licence texts of all of them; and README-windows.txt. The DLLs come from PREFIX/bin
# (build-windows-deps.sh) or from the cross compiler's own folders; any other import is
# one of Windows' own. Beside it, FOLDER/oggplay-VERSION-win64-sources.zip holds what
# rebuilds it: the libraries' tarballs from PREFIX/sources with their sums, the project's
# tree, and the versions of the tools.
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

sourcesName=$name-sources
sources=$build/zip/$sourcesName
sourcesZip=$folder/$sourcesName.zip

rm -rf "$build/zip" "$zip" "$sourcesZip"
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
# The README names the folder that the zip unpacks into.
sed "s/@NAME@/$name/g" "$top/windows/README-windows.txt" >"$stage/README-windows.txt"
# Text files with Windows line ends, for the editors that still want them.
(cd "$build/zip" && zip -qr -X "$zip" "$name" -x '*.txt' && zip -qr -X -l "$zip" "$name" -i '*.txt')
echo "Built $zip"

# The sources: what was built, as it was built, and the tools that built it.
mkdir -p "$sources/libraries"
cp "$prefix"/sources/* "$sources/libraries/"
sh "$top/scripts/copy-tree.sh" "$top" "$sources/oggplay-$version" "$build" "$folder"
sed "s/@NAME@/$name/g; s/@VERSION@/$version/g" "$top/windows/README-sources.txt" \
    >"$sources/README.txt"
{
    $target-gcc-posix --version | head -n 1
    $target-g++-posix --version | head -n 1
    cmake --version | head -n 1
    echo
    dpkg-query -W \
        -f '${Package} ${Version}, from the source package ${source:Package} ${source:Version}\n' \
        g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
        mingw-w64-x86-64-dev cmake
} >"$sources/toolchain.txt"
(cd "$build/zip" && zip -qr -X "$sourcesZip" "$sourcesName")
echo "Built $sourcesZip"
