#!/bin/sh
# Usage: package-windows.sh BUILD PREFIX FOLDER
# Makes FOLDER/oggplay-VERSION-win64.zip from the Windows build in BUILD: oggplay.exe and
# every DLL that it loads, found by walking their imports, beside it and stripped; the
# licence texts of all of them; and README-windows.txt. The DLLs come from PREFIX/bin
# (build-windows-deps.sh) or from the cross compiler's own folders; any other import is
# one of Windows' own. Beside it, FOLDER/oggplay-VERSION-win64-sources.zip holds what
# rebuilds it: the libraries' tarballs from PREFIX/sources with their sums and Debian
# versions, the project's tree with the commit it was copied from, and the versions of
# the tools.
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

# GCC's runtime DLLs are under the GPL 3 with the GCC Runtime Library Exception, which
# lets them go with a program that GCC compiled under that program's terms: the
# exception, as their package's copyright file quotes it, and the GPL that the file
# sends to go beside them.
runtimeTerms() {
    exception=$stage/licences/gcc-runtime-library-exception.txt
    for copyright in "$stage"/licences/*-copyright.txt; do
        awk '/^GCC RUNTIME LIBRARY EXCEPTION$/ { inside = 1 }
            inside { text = text $0 "\n" }
            inside && /requirements of the license of GCC\.$/ { printf "%s", text; exit }' \
            "$copyright" >"$exception"
        [ -s "$exception" ] && break
    done
    [ -s "$exception" ] || {
        echo "No copyright file of the runtime quotes the GCC Runtime Library Exception" >&2
        exit 1
    }
    cp /usr/share/common-licenses/GPL-3 "$stage/licences/GPL-3.txt"
}

# The README's lines @LIBRARIES@ and @RUNTIME@ become the Debian source packages, with
# their versions, of the libraries and of the compiler's runtime DLLs, whose packages'
# copyright files are in the zip.
sourcePackages() {
    packages=$(for copyright in "$stage"/licences/*-copyright.txt; do
        basename "$copyright" -copyright.txt
    done)
    libraries=$(sed 's/^/    /' "$prefix/sources/VERSIONS") \
        runtime=$(dpkg-query -W -f '    ${source:Package} ${source:Version}\n' $packages |
            sort -u) \
        awk '$0 == "@LIBRARIES@" { print ENVIRON["libraries"]; next }
            $0 == "@RUNTIME@" { print ENVIRON["runtime"]; next }
            { print }'
}

# The commit that the tree is at, marked where its files differ from it (but for the
# build folders in it, which copy-tree.sh leaves out); from a tree that is no git
# checkout, what its COMMIT says, as a tree from a sources archive has one.
commitOfTree() {
    if [ "$(git -C "$top" rev-parse --show-toplevel 2>/dev/null)" = "$top" ]; then
        builds=""
        for dir in "$build" "$folder"; do
            case "$dir" in "$top"/*) builds="$builds :(exclude)${dir#"$top"/}" ;; esac
        done
        commit=$(git -C "$top" rev-parse --verify -q HEAD || echo "none yet")
        changes=$(git -C "$top" status --porcelain -- . $builds)
        echo "$commit${changes:+, with changes not committed}"
    elif [ -f "$top/COMMIT" ]; then
        cat "$top/COMMIT"
    else
        echo "unknown: the tree was not a git checkout"
    fi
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
runtimeTerms
# The README names the folder that the zip unpacks into and the source packages of what
# it ships. It starts with a byte-order mark, by which Notepad before Windows 10 1903
# tells UTF-8 from the ANSI code page.
{
    printf '\357\273\277'
    sed "s/@NAME@/$name/g" "$top/windows/README-windows.txt" | sourcePackages
} >"$stage/README-windows.txt"
# Text files with Windows line ends, for the editors that still want them.
(cd "$build/zip" && zip -qr -X "$zip" "$name" -x '*.txt' && zip -qr -X -l "$zip" "$name" -i '*.txt')
echo "Built $zip"

# The sources: what was built, as it was built, and the tools that built it.
mkdir -p "$sources/libraries"
cp "$prefix"/sources/* "$sources/libraries/"
sh "$top/scripts/copy-tree.sh" "$top" "$sources/oggplay-$version" "$build" "$folder"
commitOfTree >"$sources/oggplay-$version/COMMIT"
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
