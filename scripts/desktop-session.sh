#!/bin/sh
# Usage: desktop-session.sh pipewire|pulseaudio COMMAND [ARGUMENT...]
# Runs COMMAND (make test) as on a user's desktop, and fails if it changed the desktop.
# Meant for a user (scripts/as-user.sh). It installs the sound of the desktop named:
# - pipewire: Debian's default desktop (GNOME), PipeWire's pipewire-audio set, which
#   conflicts with pulseaudio; for a root of its own (the Debian 13 bed). The user's
#   session is a D-Bus session bus, PipeWire, WirePlumber and PipeWire's pulse service.
# - pulseaudio: the sound of KDE's and Xfce's desktops, pulseaudio, pulseaudio-utils and
#   dbus-user-session. The user's session is a D-Bus session bus and PulseAudio as it
#   ships, with a null sink as the default, since a machine of CI's has no sound card.
# Both run in the user's runtime folder, and COMMAND runs in that session's environment.
# Afterwards
# - the user's servers still run, and none of their clients came from COMMAND;
# - no sound server, recorder or player of the user's that COMMAND started is still
#   running;
# - no package that was installed before COMMAND is gone or changed.
# On PipeWire's desktop, before that, it checks that the set-up refuses to install
# pulseaudio there.
set -e

desktop=${1:?Usage: desktop-session.sh pipewire\|pulseaudio COMMAND [ARGUMENT...]}
shift
case $desktop in
pipewire) sh scripts/setup.sh pipewire-audio dbus-user-session ;;
pulseaudio) sh scripts/setup.sh pulseaudio pulseaudio-utils dbus-user-session ;;
*)
    echo "desktop-session.sh: no desktop named $desktop: pipewire or pulseaudio" >&2
    exit 1
    ;;
esac

scratch=$(mktemp -d)
dpkg-query -W -f='${Package} ${Version}\n' | sort >"$scratch/packages-before"

# Asked for a package that would replace the desktop's sound, the set-up refuses, names
# what is in the way and changes nothing.
if [ "$desktop" = pipewire ]; then
    if sh scripts/setup.sh pulseaudio >"$scratch/refusal" 2>&1 ||
        ! grep -q "^setup: installing pulseaudio would remove .*pipewire-audio" "$scratch/refusal"; then
        echo "desktop-session: the set-up did not refuse to replace the desktop's sound:" >&2
        cat "$scratch/refusal" >&2
        exit 1
    fi
    dpkg-query -W -f='${Package} ${Version}\n' | sort | cmp -s - "$scratch/packages-before" || {
        echo "desktop-session: the set-up changed the packages while refusing" >&2
        exit 1
    }
    echo "desktop-session: $(cat "$scratch/refusal")"
fi

# Made for the user as a login makes it.
runtime=/run/user/$(id -u)
if [ "$(id -u)" -eq 0 ]; then
    mkdir -p "$runtime"
    chmod 700 "$runtime"
else
    sudo install -d -m 700 -o "$(id -u)" -g "$(id -g)" "$runtime"
fi
export XDG_RUNTIME_DIR="$runtime"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus"
pids=""
stop_session() {
    for pid in $pids; do kill "$pid" 2>/dev/null || :; done
    rm -rf "$scratch"
}
trap stop_session EXIT
start() {
    "$@" >>"$scratch/session.log" 2>&1 &
    pids="$pids $!"
}
wait_for() {
    tries=0
    until [ -e "$1" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 200 ]; then
            echo "desktop-session: $1 did not appear; the session's log:" >&2
            tail -n 20 "$scratch/session.log" >&2
            exit 1
        fi
        sleep 0.05
    done
}
start dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS"
wait_for "$runtime/bus"
if [ "$desktop" = pipewire ]; then
    start pipewire
    wait_for "$runtime/pipewire-0"
    start wireplumber
    start pipewire-pulse
    wait_for "$runtime/pulse/native"
    session_pids=$pids
    # Every client of the user's PipeWire from here on, the pulse service's clients
    # included, each line as it comes.
    stdbuf -oL pw-mon --no-colors >"$scratch/monitor.log" 2>&1 &
    pids="$pids $!"
    sleep 1
    clients() {
        sed -n 's/.*application\.name = "\(.*\)".*/\1/p' "$scratch/monitor.log" | sort -u
    }
else
    start pulseaudio --daemonize=no --exit-idle-time=-1
    wait_for "$runtime/pulse/native"
    pactl load-module module-null-sink sink_name=desktop >/dev/null
    pactl set-default-sink desktop
    session_pids=$pids
    # Every client and stream of the user's PulseAudio from here on, each event as it
    # comes; pactl info is one, to show that they are seen.
    stdbuf -oL pactl subscribe >"$scratch/monitor.log" 2>&1 &
    pids="$pids $!"
    sleep 1
    pactl info >/dev/null
    sleep 1
    clients() {
        grep "^Event 'new' on \(client\|sink-input\|source-output\) " "$scratch/monitor.log" | sort -u
    }
fi
clients >"$scratch/clients-before"
if [ ! -s "$scratch/clients-before" ]; then
    echo "desktop-session: no clients of the user's $desktop are seen" >&2
    exit 1
fi

status=0
"$@" || status=$?

failed=no
fail() {
    echo "desktop-session: $*" >&2
    failed=yes
}
for pid in $session_pids; do
    kill -0 "$pid" 2>/dev/null || fail "the user's server with pid $pid is no longer running"
done
clients | comm -13 "$scratch/clients-before" - >"$scratch/clients-new"
if [ -s "$scratch/clients-new" ]; then
    fail "the user's $desktop had clients from the tests: $(tr '\n' ' ' <"$scratch/clients-new")"
fi
# Only the processes of this root count: a root of its own shares the machine's pids.
here=$(stat -L -c %d:%i /)
left=""
for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    case " $pids " in *" $pid "*) continue ;; esac
    [ "$(stat -L -c %d:%i "$proc/root" 2>/dev/null)" = "$here" ] || continue
    # And only the user's: other users' tests may run on the machine.
    [ "$(stat -c %u "$proc" 2>/dev/null)" = "$(id -u)" ] || continue
    name=$(cat "$proc/comm" 2>/dev/null) || continue
    case $name in
    pulseaudio | pipewire* | wireplumber | jackd | dbus-daemon | parec | pw-record | jack_recorder | oggplay)
        left="$left $name ($pid)"
        ;;
    esac
done
[ -z "$left" ] || fail "still running after the tests:$left"

dpkg-query -W -f='${Package} ${Version}\n' | sort >"$scratch/packages-after"
lost=$(comm -23 "$scratch/packages-before" "$scratch/packages-after")
[ -z "$lost" ] || fail "packages lost or changed: $(echo $lost)"
if [ $failed = no ]; then
    echo "desktop-session: the user's servers ran beside the tests untouched, none of the" \
        "tests' own is left, and the $(wc -l <"$scratch/packages-before") packages installed before are all still there"
fi
[ $failed = no ] || exit 1
exit $status
