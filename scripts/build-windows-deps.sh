#!/bin/sh
# Usage: build-windows-deps.sh [JOBS]
# Cross-builds the libraries that oggplay links (OpenAL Soft, freealut, libogg, libvorbis,
# libsoxr) as 64-bit Windows DLLs from Debian 13's sources of them, into a prefix under
# ~/.cache/oggplay/windows (or $XDG_CACHE_HOME), and prints that prefix. The prefix is
# named for this script and the one it takes its apt sources from, the toolchain file
# and the compilers, so that it is reused as long as none of them changes, and a change
# of version here builds a new one.
# The upstream tarballs built, with their SHA256SUMS and the Debian versions of their
# source packages in VERSIONS, stay in PREFIX/sources, for the sources archive beside the
# zip. With OGGPLAY_WINDOWS_SOURCES naming such a folder (the libraries folder of that
# archive), the tarballs are taken from it, checked against its SHA256SUMS, their
# versions taken from its VERSIONS, and nothing is fetched.
set -e
jobs=${1:-$(nproc)}
top=$(cd "$(dirname "$0")/.." && pwd -P)
toolchain=$top/cmake/mingw-w64-x86_64.cmake
target=x86_64-w64-mingw32
cc=$target-gcc-posix
cxx=$target-g++-posix

# Source package and upstream version; the Debian revision is whichever trixie has.
sources="libogg 1.3.5
libvorbis 1.3.7
libsoxr 0.1.3
openal-soft 1.24.2
freealut 1.1.0"

key=$({ cat "$0" "$top/scripts/own-apt-sources.sh" "$toolchain" && $cc --version &&
    $cxx --version && cmake --version; } | sha256sum | cut -c1-16)
. "$top/scripts/windows-cache.sh"
. "$top/scripts/own-apt-sources.sh"
open_prefix windows "$key"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache" "$work/apt/parts" "$work/download" \
    "$prefix/sources"

# Runs a build step with its output in a log, which is shown when the step fails.
log=""
step() {
    name=$1
    shift
    echo "Windows libraries: $name" >&2
    log=$work/$name.log
    "$@" >"$log" 2>&1
    log=""
}
trap '[ -n "$log" ] && tail -n 40 "$log" >&2 && echo "Failed: see $log" >&2' EXIT

# The tarballs of a sources archive, each checked against the sum that the archive gives.
offline=${OGGPLAY_WINDOWS_SOURCES:+$(cd "$OGGPLAY_WINDOWS_SOURCES" && pwd -P)}
fetchOffline() {
    package=$1
    upstream=$2
    grep " ${package}_$upstream\.orig\.tar\.[a-z0-9]*$" "$offline/SHA256SUMS" \
        >"$work/$package.sha256" || {
        echo "$offline/SHA256SUMS has no tarball of $package $upstream"
        return 1
    }
    (cd "$offline" && sha256sum -c "$work/$package.sha256")
    cp "$offline/$(awk '{ print $2 }' "$work/$package.sha256")" "$work/download/"
    grep "^$package " "$offline/VERSIONS" >"$work/$package.version" || {
        echo "$offline/VERSIONS has no Debian version of $package"
        return 1
    }
}

# The machine's own Debian sources of its release, as deb-src lines for trixie, in
# apt's private lists under $work: /etc/apt stays as it is.
own_apt_sources deb-src trixie "$work/apt"
apt="$own_sources -o Dir::State::Lists=$work/apt/lists -o Dir::Cache=$work/apt/cache"
[ -n "$offline" ] || step apt-update apt-get $apt update

# apt-get update has checked the Sources index against trixie's signed Release file,
# and the index holds the SHA-256 of each file of a source package: the .orig tarball
# is checked against it here. Only the .orig is used (the .debian.tar.xz and even the
# .dsc may not be on a mirror), so the build sees upstream's sources as released.
fetch() {
    package=$1
    upstream=$2
    apt-cache $apt showsrc --only-source "$package" >"$work/$package.showsrc"
    version=$(awk -v upstream="$upstream" '
        /^Version: / {
            v = $2
            sub(/^[0-9]+:/, "", v)
            sub(/-[^-]*$/, "", v)
            if (v == upstream) {
                print $2
                exit
            }
        }' "$work/$package.showsrc")
    [ -n "$version" ] || {
        echo "trixie has no source of $package $upstream"
        return 1
    }
    echo "$package $version" >"$work/$package.version"
    # The files that are missing make apt-get fail; the check below decides.
    (cd "$work/download" && apt-get $apt source --download-only "$package=$version") || true
    awk -v version="$version" -v upstream="$upstream" -v package="$package" '
        /^Version: / { current = $2 == version }
        /^[^ ]/ { sums = $1 == "Checksums-Sha256:" }
        current && sums && $3 ~ ("^" package "_" upstream "\\.orig\\.tar\\.") {
            print $1 "  " $3
        }' "$work/$package.showsrc" >"$work/$package.sha256"
    [ -s "$work/$package.sha256" ] || {
        echo "No .orig tarball of $package $version in the index"
        return 1
    }
    (cd "$work/download" && sha256sum -c "$work/$package.sha256")
}
# Each tarball, checked, is unpacked for the build and kept with its sum and version. Its
# files are this user's: the owners it names are its authors', which mean nothing here.
unpack() {
    package=$1
    tarball=$(awk '{ print $2 }' "$work/$package.sha256")
    mkdir -p "$work/src/$package"
    tar --no-same-owner -xf "$work/download/$tarball" -C "$work/src/$package" \
        --strip-components=1
    cp "$work/download/$tarball" "$prefix/sources/"
    cat "$work/$package.sha256" >>"$prefix/sources/SHA256SUMS"
    cat "$work/$package.version" >>"$prefix/sources/VERSIONS"
}
while read -r package upstream; do
    step "fetch-$package" "fetch${offline:+Offline}" "$package" "$upstream"
    unpack "$package"
done <<EOF
$sources
EOF

# Every library as a DLL with its import library, built for the prefix it stays in.
cmakeBuild() {
    package=$1
    shift
    cmake -S "$work/src/$package" -B "$work/build/$package" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON "$@"
    cmake --build "$work/build/$package" -j "$jobs"
    cmake --install "$work/build/$package"
}
autotoolsBuild() {
    package=$1
    shift
    mkdir -p "$work/build/$package"
    (cd "$work/build/$package" &&
        "$work/src/$package/configure" --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
            --host="$target" --prefix="$prefix" --enable-shared --disable-static \
            CC="$cc" CXX="$cxx" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" \
            PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" "$@" &&
        make -j "$jobs" && make install)
}

step libogg autotoolsBuild libogg
step libvorbis autotoolsBuild libvorbis --disable-docs --disable-examples
# libsoxr installs soxr.pc everywhere but on Windows, where pkg-config finds it too.
sed -i 's/^elseif (NOT WIN32)$/else ()/' "$work/src/libsoxr/src/CMakeLists.txt"
step libsoxr cmakeBuild libsoxr -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_LSR_BINDINGS=OFF
step openal-soft cmakeBuild openal-soft -DALSOFT_UTILS=OFF -DALSOFT_EXAMPLES=OFF \
    -DALSOFT_INSTALL_CONFIG=OFF -DALSOFT_INSTALL_HRTF_DATA=OFF \
    -DALSOFT_INSTALL_AMBDEC_PRESETS=OFF -DALSOFT_UPDATE_BUILD_VERSION=OFF \
    -DALSOFT_BUILD_IMPORT_LIB=OFF
# freealut looks for OpenAL as openal32, which a case-sensitive file system does not find
# in libOpenAL32.dll.a; and its libtool (1.5) knows the libraries of 32-bit Windows alone:
# it takes the 64-bit ones that the DLL links for none of Windows', and builds no DLL.
step freealut autotoolsBuild freealut ac_cv_search_alGetError=-lOpenAL32 \
    lt_cv_deplibs_check_method=pass_all

# The comment at the head of the source file $1 that begins at the line matching $2,
# without its comment marks, or a failure where there is none.
notice() {
    awk -v first="$2" '
        !inside && $0 ~ first { inside = 1 }
        inside {
            last = sub(/[ \t]*\*\/[ \t]*$/, "")
            if (sub(/^\/\*-?[ \t]*/, "") && $0 == "") next
            sub(/^ \* ?/, "")
            sub(/^ \*$/, "")
            if (!last || $0 != "") print
            if (last) exit
        }
        END { exit !last }' "$1"
}

# The licence texts that a package of the DLLs ships beside them, with the notices of
# the code of others that OpenAL Soft and libsoxr build into their DLLs, which their
# source files carry: bs2b's in OpenAL Soft (its LICENSE-pffft has pffft's), pffft's in
# libsoxr, whose LICENCE sends there.
mkdir -p "$prefix/licences"
for package in libogg libvorbis freealut; do
    cp "$work/src/$package/COPYING" "$prefix/licences/$package-COPYING.txt"
done
cp "$work/src/libsoxr/LICENCE" "$prefix/licences/libsoxr-LICENCE.txt"
cp "$work/src/libsoxr/COPYING.LGPL" "$prefix/licences/libsoxr-COPYING.LGPL.txt"
for file in COPYING BSD-3Clause LICENSE-pffft; do
    cp "$work/src/openal-soft/$file" "$prefix/licences/openal-soft-$file.txt"
done
notice "$work/src/openal-soft/core/bs2b.cpp" '^/\*' >"$prefix/licences/openal-soft-bs2b.txt"
notice "$work/src/libsoxr/src/pffft.c" '^/\* Copyright' >"$prefix/licences/libsoxr-pffft.txt"

close_prefix
