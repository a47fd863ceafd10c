#!/bin/sh
# Usage: arch-sysroot.sh ARCH FOLDER [RELEASE]
# Makes FOLDER/sysroot, the libraries that oggplay and its tests build against for the
# Debian architecture ARCH: the target's own packages of them and of what they depend
# on, downloaded by apt-get into FOLDER with a package state of its own, in which only
# ARCH exists, and unpacked with dpkg-deb. The machine's own package state is neither
# read nor changed, so no foreign architecture is added to it.
#
# The C and C++ runtimes are the cross compilers' (libc6-ARCH-cross and the rest), which
# they build and link against: the state has them installed at their versions, so that
# apt-get takes none of the target's.
#
# With RELEASE (trixie, say), it makes FOLDER/RELEASE-root instead: the run-time
# libraries of that release for ARCH, its own C and C++ runtimes among them, from the
# machine's own Debian sources of its release turned to RELEASE, for running what was
# built against the sysroot on another release's libraries (scripts/test-arch.sh).
set -e
arch=$1
folder=$(mkdir -p "$2" && cd "$2" && pwd)
release=$3
triplet=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
if [ -n "$release" ]; then
    root=$folder/$release-root
    apt=$folder/apt-$release
    packages="libopenal1 libalut0 libvorbisfile3 libvorbisenc2 libsoxr0 libsoxr-lsr0 libstdc++6"
else
    root=$folder/sysroot
    apt=$folder/apt
    packages="libopenal-dev libalut-dev libvorbis-dev libogg-dev libsoxr-dev libgtest-dev"
fi

if [ -f "$root.made" ] && [ "$(cat "$root.made")" = "$packages" ]; then
    exit 0
fi
rm -rf "$root" "$root.made" "$apt"
mkdir -p "$apt/state/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$root"

sources=""
if [ -n "$release" ]; then
    # The machine's entries of its own release, turned to RELEASE.
    . "$(dirname "$0")/own-apt-sources.sh"
    own_apt_sources deb "$release" "$apt"
    sources=$own_sources
    : >"$apt/status"
else
    # Every installed package NAME-ARCH-cross stands for the target's package NAME.
    for cross in $(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "*-$arch-cross" |
        sed -n "s/^installed \(.*\)-$arch-cross\$/\1/p"); do
        printf 'Package: %s\nStatus: install ok installed\nArchitecture: %s\nVersion: %s\n\n' \
            "$cross" "$arch" "$(dpkg-query -W -f='${Version}' "$cross-$arch-cross")"
    done >"$apt/status"
    if ! grep -q '^Package: libc6$' "$apt/status"; then
        echo "arch-sysroot: no libc6-$arch-cross here (scripts/setup.sh arch installs it)" >&2
        exit 1
    fi
fi

apt_get() {
    apt-get -q -o APT::Architecture="$arch" -o APT::Architectures="$arch" \
        -o Dir::State="$apt/state" -o Dir::State::status="$apt/status" \
        -o Dir::Cache="$apt/cache" -o Acquire::Languages=none $sources \
        -o APT::Sandbox::User="$(id -un)" -o Debug::NoLocking=true "$@"
}
apt_get update >"$apt/update.log" 2>&1 || {
    cat "$apt/update.log" >&2
    exit 1
}
apt_get install -y --download-only --no-install-recommends $packages >"$apt/install.log" 2>&1 || {
    cat "$apt/install.log" >&2
    exit 1
}
for deb in "$apt"/cache/archives/*.deb; do
    dpkg-deb -x "$deb" "$root"
done

# Links that name a file by its absolute path point into the root instead.
find "$root" -type l | while read -r link; do
    target=$(readlink "$link")
    case $target in /*) ln -sfn "$root$target" "$link" ;; esac
done
mkdir -p "$root/lib"
if [ -n "$release" ]; then
    # The release's own dynamic linker, where the programs ask for it: under /lib, which
    # a merged /usr (trixie's) has as a link to usr/lib.
    for interpreter in "$root"/usr/lib/ld*.so* "$root"/usr/lib/"$triplet"/ld*.so*; do
        if [ -e "$interpreter" ]; then
            ln -sfn "$interpreter" "$root/lib/${interpreter##*/}"
        fi
    done
else
    # The cross compilers' dynamic linker, where the programs ask for it
    # (ld-linux-aarch64.so.1, ld-linux-armhf.so.3, ld64.so.1).
    for interpreter in /usr/"$triplet"/lib/ld*.so*; do
        ln -sfn "$interpreter" "$root/lib/${interpreter##*/}"
    done
fi

echo "$packages" >"$root.made"
