#!/bin/sh
# Usage: test-debian13.sh BED COMMAND [ARGUMENT...]
# Runs COMMAND in a clone of the current commit inside a Debian 13 (trixie) root, a bed.
# The beds are copies of one minimal root that debootstrap makes on the first run and
# that stays as it came: the desktop bed is kept from run to run with what the runs
# installed in it, and the fresh bed is made anew for the run and removed after it. All
# of them are in $OGGPLAY_DEBIAN13_BEDS, by default ~/.cache/oggplay/debian13-beds. The
# figures of a bench run are copied back into bench/. Through sudo unless already root;
# runs of it wait for each other.
set -e

beds=${OGGPLAY_DEBIAN13_BEDS:-$HOME/.cache/oggplay/debian13-beds}
# Made before sudo where the user may, so that a ~/.cache made here belongs to its user.
mkdir -p "$beds" 2>/dev/null || :
if [ "$(id -u)" -ne 0 ]; then
    exec sudo env OGGPLAY_DEBIAN13_BEDS="$beds" sh "$0" "$@"
fi
PATH=$PATH:/usr/sbin:/sbin
bed=${1:?Usage: test-debian13.sh desktop|fresh COMMAND [ARGUMENT...]}
shift
case $bed in
desktop | fresh) ;;
*)
    echo "test-debian13.sh: no bed named $bed: desktop or fresh" >&2
    exit 1
    ;;
esac

repo=$(cd "$(dirname "$0")/.." && pwd -P)
mkdir -p "$beds"
beds=$(cd "$beds" && pwd -P)
if [ "$beds" = / ]; then
    echo "/ cannot hold the Debian 13 beds: they need a folder of their own" >&2
    exit 1
fi
base=$beds/base
root=$beds/$bed
partial=$beds/partial
clone=$root/root/oggplay

mounts_below() {
    findmnt -rn -o TARGET | awk -v dir="$1/" 'index($0, dir) == 1' | sort -r
}

# Deepest first, so that each mount is detached before the one it sits on; lazily, so
# that a process still inside cannot keep /dev or /proc bound into the root.
unmount_below() {
    mounts_below "$1" | while read -r target; do
        umount -l "$target" 2>/dev/null || :
    done
    if [ -n "$(mounts_below "$1")" ]; then
        echo "Cannot unmount everything below $1" >&2
        return 1
    fi
}

# Whatever ends the run, nothing stays mounted in the root, so that removing it can
# never reach the host's /dev.
cleanup() {
    unmount_below "$root"
    rm -rf --one-file-system "$clone"
    if [ "$bed" = fresh ]; then
        rm -rf --one-file-system "$root"
    fi
    # The tests leave their scratch folders in /tmp, which would pile up from run to run.
    if [ -d "$root/tmp" ]; then
        find "$root/tmp" -xdev -mindepth 1 -delete
    fi
    if [ -e "$partial" ]; then
        unmount_below "$partial"
        rm -rf --one-file-system "$partial"
    fi
}

exec 9>"$beds/lock"
if ! flock -n 9; then
    echo "Waiting for another run in $beds to end..."
    flock 9
fi
# A folder named by mistake is never emptied or run in.
for folder in "$base" "$root"; do
    if [ -d "$folder" ] && ! grep -qs '^13' "$folder/etc/debian_version"; then
        echo "$folder is not a Debian 13 root; remove it or name another folder in" \
            "OGGPLAY_DEBIAN13_BEDS" >&2
        exit 1
    fi
done
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# A run that was killed may have left its mounts, its clone or a half-made root.
cleanup

# Each root is made under another name and renamed only once it is whole, so that an
# interrupted one is made anew instead of being used.
if [ ! -d "$base" ]; then
    echo "Making the minimal Debian 13 root in $base (once)..."
    if ! debootstrap --variant=minbase --include=make trixie "$partial"; then
        tail -n 20 "$partial/debootstrap/debootstrap.log" >&2 || :
        exit 1
    fi
    unmount_below "$partial"
    mv "$partial" "$base"
fi
if [ ! -d "$root" ]; then
    cp -a --reflink=auto "$base" "$partial"
    mv "$partial" "$root"
fi

commit=$(git -C "$repo" rev-parse HEAD)
echo "Testing commit $commit in the $bed Debian 13 bed ($root)"
if [ -n "$(git -C "$repo" status --porcelain)" ]; then
    echo "Uncommitted changes in $repo are not tested."
fi
git clone -q --no-local --no-checkout "$repo" "$clone"
git -C "$clone" -c advice.detachedHead=false checkout -q --detach "$commit"

# The project's set-up installs its packages with apt-get inside the root.
cp --remove-destination /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
# A /dev/shm of its own: JACK keeps its server registry and the metadata database of its
# Berkeley DB there, which Debian 13's libjack cannot share with the host's.
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"

status=0
env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LANG=C.UTF-8 chroot "$root" sh -c 'cd /root/oggplay && exec "$@"' sh "$@" \
    9>&- || status=$?
if [ $status -eq 0 ] && [ -f "$clone/bench/results-debian13.tsv" ]; then
    cp "$clone/bench/results-debian13.tsv" "$repo/bench/"
fi
exit $status
