#!/bin/sh
# Usage: test-debian13.sh TARGET [MAKE-ARGUMENT...]
# Runs `make TARGET` (test or bench) on the current commit in a Debian 13 (trixie) root,
# which debootstrap makes on the first run and later runs reuse: $OGGPLAY_DEBIAN13_ROOT,
# by default ~/.cache/oggplay/debian13. The other arguments go to that make. The figures
# of a bench run are copied back into bench/. Through sudo unless already root; runs of
# it wait for each other.
set -e

root=${OGGPLAY_DEBIAN13_ROOT:-$HOME/.cache/oggplay/debian13}
# Made before sudo where the user may, so that a ~/.cache made here belongs to its user.
mkdir -p "$(dirname "$root")" 2>/dev/null || :
if [ "$(id -u)" -ne 0 ]; then
    exec sudo env OGGPLAY_DEBIAN13_ROOT="$root" sh "$0" "$@"
fi
PATH=$PATH:/usr/sbin:/sbin

repo=$(cd "$(dirname "$0")/.." && pwd -P)
case $(basename "$root") in
/ | . | ..)
    echo "$root cannot hold the Debian 13 root: it needs a folder of its own" >&2
    exit 1
    ;;
esac
mkdir -p "$(dirname "$root")"
root=$(cd "$(dirname "$root")" && pwd -P)/$(basename "$root")
partial=$root.partial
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
    # The tests leave their scratch folders in /tmp, which would pile up from run to run.
    if [ -d "$root/tmp" ]; then
        find "$root/tmp" -xdev -mindepth 1 -delete
    fi
    if [ -e "$partial" ]; then
        unmount_below "$partial"
        rm -rf --one-file-system "$partial"
    fi
}

exec 9>"$root.lock"
if ! flock -n 9; then
    echo "Waiting for another run in $root to end..."
    flock 9
fi
# A folder named by mistake is never emptied or run in.
if [ -d "$root" ] && ! grep -qs '^13' "$root/etc/debian_version"; then
    echo "$root is not a Debian 13 root; remove it or name another in OGGPLAY_DEBIAN13_ROOT" >&2
    exit 1
fi
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# A run that was killed may have left its mounts, its clone or a half-made root.
cleanup

# The root is made under another name and renamed only once debootstrap has succeeded,
# so that an interrupted one is made anew instead of being used.
if [ ! -d "$root" ]; then
    echo "Making the Debian 13 root in $root (once)..."
    if ! debootstrap --variant=minbase --include=make trixie "$partial"; then
        tail -n 20 "$partial/debootstrap/debootstrap.log" >&2 || :
        exit 1
    fi
    unmount_below "$partial"
    mv "$partial" "$root"
fi

commit=$(git -C "$repo" rev-parse HEAD)
echo "Testing commit $commit in Debian 13 ($root)"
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
    LANG=C.UTF-8 chroot "$root" sh -c 'cd /root/oggplay && exec make "$@"' make "$@" \
    9>&- || status=$?
if [ $status -eq 0 ] && [ -f "$clone/bench/results-debian13.tsv" ]; then
    cp "$clone/bench/results-debian13.tsv" "$repo/bench/"
fi
exit $status
