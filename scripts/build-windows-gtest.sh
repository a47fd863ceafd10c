#!/bin/sh
# Usage: build-windows-gtest.sh JOBS
# Cross-builds GoogleTest for 64-bit Windows from the sources that libgtest-dev installs
# in /usr/src/googletest, into a prefix under ~/.cache/oggplay/windows-gtest (or
# $XDG_CACHE_HOME), and prints that prefix. The prefix is named for this script, the
# toolchain file, the compilers and the GoogleTest package's version, so that it is
# reused as long as none of them changes.
set -e
jobs=$1
top=$(cd "$(dirname "$0")/.." && pwd -P)
toolchain=$top/cmake/mingw-w64-x86_64.cmake
sources=/usr/src/googletest
target=x86_64-w64-mingw32

[ -f "$sources/CMakeLists.txt" ] || {
    echo "No GoogleTest sources in $sources: install libgtest-dev" >&2
    exit 1
}
key=$({ cat "$0" "$toolchain" && $target-gcc-posix --version && $target-g++-posix --version &&
    cmake --version && dpkg-query -W libgtest-dev; } | sha256sum | cut -c1-16)
. "$top/scripts/windows-cache.sh"
open_prefix windows-gtest "$key"
log=$work/build.log
echo "Windows GoogleTest: building into $prefix" >&2
# Static libraries, linked into each test program: nothing more to put on the DLL path.
# GoogleMock is not used by the tests.
if ! {
    cmake -S "$sources" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_GMOCK=OFF -DBUILD_SHARED_LIBS=OFF &&
        cmake --build "$work/build" -j "$jobs" &&
        cmake --install "$work/build"
} >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "Failed: see $log" >&2
    exit 1
fi

close_prefix
