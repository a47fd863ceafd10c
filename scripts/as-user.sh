#!/bin/sh
# Usage: as-user.sh COMMAND [ARGUMENT...]
# Runs COMMAND as an ordinary user would: as the user $OGGPLAY_USER (by default
# oggplay-ci), made where it is missing, with sudo rights, Debian's default limits (no
# real-time priority, 8 MiB of locked memory), in a copy of this tree (without its build
# folders) in the user's home that is removed after the run. As root: CI runs it, and
# the Debian 13 bed does.
set -e

user=${OGGPLAY_USER:-oggplay-ci}
if [ "$(id -u)" -ne 0 ]; then
    echo "as-user.sh: run as root, to make the user $user and run as them" >&2
    exit 1
fi
PATH=$PATH:/usr/sbin:/sbin
repo=$(cd "$(dirname "$0")/.." && pwd -P)

sh "$repo/scripts/setup.sh" sudo
if ! id -u "$user" >/dev/null 2>&1; then
    useradd --create-home --shell /bin/sh "$user"
    echo "as-user: made the user $user (uid $(id -u "$user"))"
fi
# The project's targets install their packages through sudo, as a user's do.
sudoers=/etc/sudoers.d/$user
if [ ! -f "$sudoers" ]; then
    echo "$user ALL=(ALL) NOPASSWD: ALL" >"$sudoers.new"
    chmod 440 "$sudoers.new"
    mv "$sudoers.new" "$sudoers"
fi

home=$(getent passwd "$user" | cut -d: -f6)
copy=$home/oggplay
rm -rf --one-file-system "$copy"
trap 'rm -rf --one-file-system "$copy"' EXIT
mkdir "$copy"
(cd "$repo" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$copy"
chown -R "$user:" "$copy"

cd "$copy"
status=0
sudo -u "$user" -H sh -c 'ulimit -r 0 && ulimit -l 8192 && exec "$@"' sh "$@" || status=$?
exit $status
