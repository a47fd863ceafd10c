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

rm -rf "$stage"
sh "$top/scripts/copy-tree.sh" "$top" "$tree" "$build"

# The make that runs this script would pass its own flags and variables on to
# debian/rules.
(cd "$tree" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL dpkg-buildpackage -us -uc -b -J"$jobs")
cp "$stage/$deb" "$build/$deb"
echo "Built $build/$deb"
lintian --fail-on error,warning --display-info --pedantic "$build/$deb"
