#!/usr/bin/env bash
# Shows that tests started from a user's own shell leave that user's desktop
# alone. A throw-away user is made: a home with its settings folders, a
# runtime folder, a session bus and a real keyring on it (gnome-keyring's
# Secret Service, unlocked). The command (by default every unit test, through
# ctest) runs in a shell that has that home, bus and keyring; afterwards the
# home (every file, its mode and checksum), the runtime folder and the
# keyring's items must be as before, and no one but this script may have
# spoken on the bus. Exit status 1 when anything changed, with what.
#
#   scripts/check-test-isolation.sh [command...]
#
# Needs dbus-daemon, dbus-monitor, dbus-send and gnome-keyring-daemon (the
# test packages).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${REELWRIGHT_BUILD_DIR:-$root/build}
[ $# -gt 0 ] || set -- ctest --test-dir "$build" -L unit -j3

user=$(mktemp -d /tmp/reelwright-isolation-XXXXXX)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$user"
}
trap cleanup EXIT

export HOME=$user/home XDG_CONFIG_HOME=$user/home/.config XDG_DATA_HOME=$user/home/.local/share
export XDG_CACHE_HOME=$user/home/.cache XDG_RUNTIME_DIR=$user/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
echo "the user's own settings" > "$XDG_CONFIG_HOME/user-settings.conf"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile --syslog-only &
pids+=($!)
for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/bus" ] && break; sleep 0.1; done

# The keyring, unlocked as at a desktop login; it daemonizes, so it is found by its home.
echo -n "user's password" | gnome-keyring-daemon --unlock --components=secrets --daemonize > /dev/null
for pid in $(pgrep -f 'gnome-keyring-daemon --unlock --components=secrets --daemonize'); do
    tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qx "HOME=$HOME" && pids+=("$pid")
done
items() {
    local collection
    for collection in login session; do
        dbus-send --session --print-reply --dest=org.freedesktop.secrets \
            "/org/freedesktop/secrets/collection/$collection" org.freedesktop.DBus.Properties.Get \
            string:org.freedesktop.Secret.Collection string:Items | tail -n +2
    done
}
items > "$user/items-before" || { echo "the keyring did not start" >&2; exit 2; }

listing() { # folder
    (cd "$1" && find . -printf '%y %m %p\n' | sort && find . -type f -exec sha256sum {} + | sort -k 2)
}
listing "$HOME" > "$user/home-before"
listing "$XDG_RUNTIME_DIR" > "$user/run-before"
dbus-monitor --address "$DBUS_SESSION_BUS_ADDRESS" --monitor > "$user/bus" 2>&1 &
monitor=$!
pids+=($monitor)
sleep 0.5

(cd "$root" && "$@")
status=$?
echo "the command ended with $status"

sleep 0.5
kill "$monitor"
wait "$monitor" 2>/dev/null
listing "$HOME" > "$user/home-after"
listing "$XDG_RUNTIME_DIR" > "$user/run-after"
items > "$user/items-after"

changed=0
check() { # what before after
    if diff "$2" "$3" > "$user/diff"; then
        echo "$1: unchanged"
    else
        echo "$1: CHANGED"
        cat "$user/diff"
        changed=1
    fi
}
check "home and its settings folders" "$user/home-before" "$user/home-after"
check "runtime folder" "$user/run-before" "$user/run-after"
check "keyring items" "$user/items-before" "$user/items-after"
# What was said on the bus besides the monitor's own start.
grep -E '^(method call|signal)' "$user/bus" | grep -vE 'member=(BecomeMonitor|NameAcquired|NameLost)' |
    sed -E 's/ time=[0-9.]+//; s/ serial=[0-9]+//' | sort | uniq -c > "$user/said"
if [ -s "$user/said" ]; then
    echo "session bus: USED"
    cat "$user/said"
    changed=1
else
    echo "session bus: not used"
fi
[ $changed -eq 0 ] && [ $status -eq 0 ]
