#!/bin/sh
# Usage: build-deb.sh BUILD JOBS
# Builds the Debian package from a copy of the tree in BUILD/deb, so that the tree
# itself gets none of the package build's files, leaves the .deb in BUILD and checks
# it with lintian, which fails on any error or warning and shows the rest.
set -e
top=$(pwd -P)
build=$(mkdir -p "$1" && cd "$1" && pwd -P)
jobs=$2
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
stage=$build/deb
tree=$stage/oggplay-$version
deb=oggplay_${version}_${arch}.deb

# The build folder may sit inside the tree without being ignored (BUILD=out).
case "$build" in
"$top"/*) inside=${build#"$top"/} ;;
*) inside="" ;;
esac

rm -rf "$stage"
mkdir -p "$tree"
# From a git checkout: the work tree as it stands, edits and new files included, without
# what git ignores (git still lists the files deleted since the last commit: the filter
# drops them). Otherwise the whole tree but its build folders.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$top" ]; then
    git ls-files -z --cached --others --exclude-standard -- . ${inside:+":(exclude)$inside"} |
        xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done; true' sh |
        tar --null -T - -cf - | tar -xf - -C "$tree"
else
    tar --exclude-vcs --exclude=./build --exclude='./build-*' --exclude='./obj-*' \
        ${inside:+--exclude="./$inside"} -cf - . | tar -xf - -C "$tree"
fi

# The make that runs this script would pass its own flags and variables on to
# debian/rules.
(cd "$tree" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL dpkg-buildpackage -us -uc -b -J"$jobs")
cp "$stage/$deb" "$build/$deb"
echo "Built $build/$deb"
lintian --fail-on error,warning --display-info --pedantic "$build/$deb"
