#!/bin/sh
# Usage: check-services.sh COMMAND [ARGUMENT...]
# Runs COMMAND (make test) and fails if it left a service behind for the next login or
# boot: an entry new or gone in systemd's folders of units and their *.wants
# (/etc/systemd/user, /etc/systemd/system, the user's ~/.config/systemd) or in the
# autostart folders (/etc/xdg/autostart, ~/.config/autostart), or a package installed or
# changed (dpkg-query -W, before and after) that ships a unit in a *.wants folder or an
# autostart entry, or whose maintainer scripts enable a systemd unit. Packages that
# enable nothing may come. A SysV script's links (update-rc.d) are not counted: systemd
# runs such a script only where no unit of its name is installed, and the one that a
# minimal root got here (procps's) only applies the sysctl settings.
set -e

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

folders="/etc/systemd/user /etc/systemd/system /etc/xdg/autostart $HOME/.config/systemd
    $HOME/.config/autostart"
snapshot() {
    for folder in $folders; do
        [ ! -d "$folder" ] || find "$folder" -mindepth 1 \( -type l -printf '%p -> %l\n' \) -o -print
    done | sort
}
packages() {
    dpkg-query -W -f='${db:Status-Status} ${binary:Package} ${Version}\n' |
        sed -n 's/^installed //p' | sort
}

snapshot >"$scratch/folders-before"
packages >"$scratch/packages-before"

status=0
"$@" || status=$?

failed=no
snapshot | diff "$scratch/folders-before" - >"$scratch/folders" || {
    echo "check-services: $* changed what starts at a login or a boot:" >&2
    sed -n 's/^[<>] //p' "$scratch/folders" >&2
    failed=yes
}
packages | comm -13 "$scratch/packages-before" - >"$scratch/packages-new"
while read -r package version; do
    shipped=$(dpkg-query -L "$package" | grep -E '\.wants/|/autostart/' || :)
    enabling=""
    for script in postinst preinst; do
        path=$(dpkg-query --control-path "$package" $script 2>/dev/null) || continue
        [ -z "$path" ] || ! grep -Eq 'deb-systemd-helper.* enable|systemctl.* enable' "$path" ||
            enabling="$enabling $script"
    done
    if [ -n "$shipped$enabling" ]; then
        echo "check-services: $* installed $package $version, which enables a service:" \
            ${shipped:+$(echo $shipped)} ${enabling:+"(its$enabling)"} >&2
        failed=yes
    fi
done <"$scratch/packages-new"

if [ $failed = no ]; then
    echo "check-services: no service added by $*; $(wc -l <"$scratch/packages-new")" \
        "packages new or changed, none of which enables one"
fi
[ $failed = no ] || exit 1
exit $status
