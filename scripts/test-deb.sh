#!/bin/sh
# Usage: test-deb.sh BUILD
# Checks the package that `make deb` left in BUILD: the files it holds and the libraries
# it depends on; then installs it, plays sample/sample.ogg with the installed oggplay
# through OpenAL Soft's wave writer, and purges it, which must leave none of its files.
# An oggplay already on this machine is left alone: the install is skipped then.
set -e
build=$(cd "$1" && pwd)
version=$(dpkg-parsechangelog -S Version)
deb=$build/oggplay_${version}_$(dpkg --print-architecture).deb
sample=$(pwd)/sample/sample.ogg
scratch=$(mktemp -d)
installed=no
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo

fail() {
    echo "test-deb: $*" >&2
    exit 1
}
# apt-get's chatter is shown only when it fails. It waits for another apt or dpkg to
# finish rather than fail, which would leave the package installed.
apt_get() {
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@" \
        >"$scratch/apt.log" 2>&1 ||
        { cat "$scratch/apt.log" >&2 && return 1; }
}
purge() {
    apt_get purge -y oggplay
}
cleanup() {
    if [ "$installed" = yes ]; then purge; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
[ -f "$deb" ] || fail "no $deb: make deb builds it"

dpkg-deb --fsys-tarfile "$deb" | tar -t | LC_ALL=C sort >"$scratch/contents"
cat >"$scratch/expected" <<EOF
./
./usr/
./usr/bin/
./usr/bin/oggplay
./usr/share/
./usr/share/doc/
./usr/share/doc/oggplay/
./usr/share/doc/oggplay/changelog.gz
./usr/share/doc/oggplay/copyright
./usr/share/man/
./usr/share/man/man1/
./usr/share/man/man1/oggplay.1.gz
EOF
diff -u "$scratch/expected" "$scratch/contents" || fail "$deb holds other files than these"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/man/man1/oggplay.1.gz | gzip -dc |
    cmp -s - man/oggplay.1 || fail "the packaged manual page is not man/oggplay.1, gzipped once"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libopenal1 libalut0 libvorbisfile3 libsoxr0; do
    echo "$depends" | tr ',' '\n' | grep -q "^ *$library\( \|\$\)" ||
        fail "Depends lacks $library: $depends"
done
echo "test-deb: $deb holds its files and depends on $depends"

if dpkg-query -W -f='${db:Status-Status}\n' oggplay 2>/dev/null | grep -qv '^not-installed$' ||
    command -v oggplay >/dev/null; then
    echo "test-deb: SKIPPED installing: oggplay is already installed here" \
        "($(command -v oggplay || echo 'as a Debian package')), and stays as it is"
    exit 0
fi

# Set first, so that a failed install is purged too.
installed=yes
apt_get install -y "$deb"
[ "$(command -v oggplay)" = /usr/bin/oggplay ] || fail "oggplay is not on the PATH"
[ "$(man -w oggplay)" = /usr/share/man/man1/oggplay.1.gz ] || fail "man -w finds no oggplay page"

capture=$scratch/capture.wav
printf '[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n[wave]\nfile = %s\n' \
    "$capture" >"$scratch/alsoft.conf"
# Its own HOME and configuration folder keep the user's OpenAL Soft settings out.
env HOME="$scratch" XDG_CONFIG_HOME="$scratch" ALSOFT_CONF="$scratch/alsoft.conf" \
    oggplay "$sample" || fail "oggplay $sample ended with status $?"

[ -s "$capture" ] || fail "oggplay played nothing into $capture"
# The samples follow the header's "data" tag and its 4-byte length.
data=$(grep -obUa -m 1 data "$capture" | head -n 1 | cut -d : -f 1)
[ -n "$data" ] || fail "$capture is not a WAV file"
# The sample lasts four seconds; 44.1 kHz stereo int16 takes 176400 bytes a second.
od -A n -t d2 -v -j $((data + 8)) "$capture" | awk '
    { for (i = 1; i <= NF; i++) { n++; v = $i < 0 ? -$i : $i; if (v > peak) peak = v } }
    END {
        printf "test-deb: captured %.2f s, peak %d\n", n * 2 / 176400, peak
        exit !(n * 2 >= 3.9 * 176400 && peak >= 1000)
    }' || fail "the capture lacks the sample's sound"

# The package's own files and folder: the folders it shares with others stay.
dpkg-query -L oggplay | while read -r path; do
    if [ -L "$path" ] || [ ! -d "$path" ]; then echo "$path"; fi
done >"$scratch/files"
echo /usr/share/doc/oggplay >>"$scratch/files"
purge
installed=no
while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then fail "$path is left after the purge"; fi
done <"$scratch/files"
if dpkg-query -W -f='${db:Status-Status}\n' oggplay 2>/dev/null | grep -qv '^not-installed$'; then
    fail "dpkg still knows oggplay after the purge"
fi
echo "test-deb: installed, played and purged"
