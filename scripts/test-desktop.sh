#!/usr/bin/env bash
# A private test desktop: an X server with two 1920x1080 monitors side by side
# (Xorg with the dummy driver), openbox, xcompmgr, a trayer panel, a D-Bus
# session bus and a private sound server with a null sink "Speakers" and a sine
# source "Mic". Everything lives in a fresh temporary folder and is stopped
# again when the script ends, however it ends.
#
#   scripts/test-desktop.sh [--scale PERCENT] run <command...>   run the command inside it; its exit status
#   scripts/test-desktop.sh [--scale PERCENT] shell              an interactive shell inside it
#
# --scale makes it a scaled desktop as GNOME and KDE make one on X11: Xft.dpi
# is 96 x PERCENT / 100 (125: 120, 150: 144, 200: 192), so Qt programs work
# in points of PERCENT / 100 device pixels each. REELWRIGHT_TEST_SCALE holds
# the percentage inside (100 without the option).
#
# REELWRIGHT_SOUND_SERVER chooses the sound server: "pulseaudio" (the default)
# or "pipewire" (pipewire, wireplumber and pipewire-pulse).
#
# Works as root with no display and no sound card (CI).
set -uo pipefail

usage() {
    echo "usage: $0 [--scale PERCENT] run <command...> | $0 [--scale PERCENT] shell" >&2
    exit 2
}

scale=100
if [ "${1:-}" = --scale ]; then
    scale=${2:-}
    [[ $scale =~ ^[1-9][0-9]{1,2}$ ]] && [ "$scale" -ge 100 ] && [ "$scale" -le 400 ] ||
        { echo "--scale takes a percentage from 100 to 400, not \"$scale\"" >&2; exit 2; }
    shift 2
fi

mode=${1:-}
case $mode in
    run) shift; [ $# -gt 0 ] || usage ;;
    shell) shift ;;
    *) usage ;;
esac

sound_server=${REELWRIGHT_SOUND_SERVER:-pulseaudio}
case $sound_server in
    pulseaudio | pipewire) ;;
    *) echo "REELWRIGHT_SOUND_SERVER must be pulseaudio or pipewire, not \"$sound_server\"" >&2; exit 2 ;;
esac

session=""     # the temporary folder
groups=()      # process groups we started, oldest first
xorg_pid=""
display_no=""
command_pid=""

say() { echo "test-desktop: $*" >&2; }

log_tail() { # file
    [ -s "$1" ] || return 0
    echo "----- last lines of $1 -----" >&2
    tail -n 25 "$1" >&2
    echo "-----" >&2
}

fail() { # message [log file]
    say "$1"
    [ $# -gt 1 ] && log_tail "$2"
    exit 1
}

# True while a process group has a live (non-zombie) member.
group_alive() { # pgid
    ps -eo pgid=,stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

# TERM the groups, give them a moment, then KILL what is left.
stop_groups() { # grace-in-tenths pgid...
    local grace=$1 g i
    shift
    for g in "$@"; do kill -TERM -- "-$g" 2>/dev/null; done
    for ((i = 0; i < grace; i++)); do
        local alive=0
        for g in "$@"; do group_alive "$g" && alive=1; done
        [ $alive = 0 ] && break
        sleep 0.1
    done
    for g in "$@"; do kill -KILL -- "-$g" 2>/dev/null; done
    for g in "$@"; do wait "$g" 2>/dev/null; done
}

# Processes that left their group (daemons, double forks) still carry the
# session marker in their environment.
sweep_marked() {
    local f pid
    for f in /proc/[0-9]*/environ; do
        pid=${f#/proc/}
        pid=${pid%/environ}
        [ "$pid" = $$ ] && continue
        if grep -qszxF "REELWRIGHT_TEST_DESKTOP_SESSION=$session" "$f"; then
            kill -KILL "$pid" 2>/dev/null
        fi
    done
}

cleanup() {
    local status=$?
    trap '' INT TERM HUP
    # The command first, so it never sees the desktop vanish under it; then
    # every component; the X server last.
    [ -n "$command_pid" ] && stop_groups 100 "$command_pid"
    local rest=() i
    for ((i = ${#groups[@]} - 1; i >= 0; i--)); do
        case ${groups[i]} in "$command_pid" | "$xorg_pid") ;; *) rest+=("${groups[i]}") ;; esac
    done
    [ ${#rest[@]} -gt 0 ] && stop_groups 50 "${rest[@]}"
    [ -n "$xorg_pid" ] && stop_groups 100 "$xorg_pid"
    [ -n "$session" ] && sweep_marked
    # A killed server cannot remove its lock and socket.
    if [ -n "$xorg_pid" ] && [ "$(tr -d ' ' 2>/dev/null <"/tmp/.X$display_no-lock")" = "$xorg_pid" ]; then
        rm -f "/tmp/.X$display_no-lock" "/tmp/.X11-unix/X$display_no"
    fi
    [ -n "$session" ] && rm -rf "$session"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Starts a component in a process group of its own (setsid does not fork here:
# a child of a script without job control is no group leader). Signals the
# shell ignores for background jobs are given back their defaults.
start() { # log command...
    local log=$1
    shift
    setsid env --default-signal=INT,QUIT "$@" </dev/null >>"$log" 2>&1 9>&- &
    started=$!
    groups+=("$started")
}

# Repeats a check every 0.1 s until it passes (0), the process dies or the
# tries run out (1).
wait_until() { # tries pid check...
    local tries=$1 pid=$2 i
    shift 2
    for ((i = 0; i < tries; i++)); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    "$@"
}

# ---------------------------------------------------------------- session
session=$(mktemp -d /tmp/reelwright-desktop-XXXXXX) || fail "cannot create a temporary folder"
chmod 0700 "$session"
mkdir -p -m 0700 "$session/home" "$session/config" "$session/cache" "$session/data" "$session/runtime" "$session/logs"
export HOME=$session/home
export XDG_CONFIG_HOME=$session/config
export XDG_CACHE_HOME=$session/cache
export XDG_DATA_HOME=$session/data
export XDG_RUNTIME_DIR=$session/runtime
export REELWRIGHT_TEST_DESKTOP_SESSION=$session
# Nothing may reach the caller's own desktop, bus or sound server.
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER PULSE_SERVER
export QT_QPA_PLATFORM=xcb
logs=$session/logs

# ---------------------------------------------------------------- X server
cat >"$session/xorg.conf" <<'EOF'
Section "Device"
  Identifier "d"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "m"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "s"
  Device "d"
  Monitor "m"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 2160
  EndSubSection
EndSection
EOF

# Ours once the lock file holds our server's process id and the display answers.
x_ready() { # display pid
    [ "$(tr -d ' ' 2>/dev/null <"/tmp/.X$1-lock")" = "$2" ] && xdpyinfo -display ":$1" >/dev/null 2>&1
}

# Tries free display numbers from :90 upward. Desktops starting at the same
# moment take turns choosing (flock); a server of someone else that grabs the
# number first only makes ours fail, and we try the next one.
exec 9>/tmp/.reelwright-test-desktop.lock
flock -w 60 9 || fail "another test desktop holds /tmp/.reelwright-test-desktop.lock"
for n in $(seq 90 189); do
    { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
    xlog=$logs/xorg-$n.log
    start "$logs/xorg-$n.out" Xorg ":$n" -config "$session/xorg.conf" -noreset -nolisten tcp \
        -logfile "$xlog"
    if wait_until 200 "$started" x_ready "$n" "$started"; then
        xorg_pid=$started
        display_no=$n
        break
    fi
    stop_groups 20 "$started"
    unset 'groups[-1]'
    if ! grep -qs "already active\|Cannot establish any listening sockets" "$xlog" "$logs/xorg-$n.out"; then
        log_tail "$logs/xorg-$n.out"
        fail "the X server did not start on :$n" "$xlog"
    fi
done
exec 9>&-
[ -n "$display_no" ] || fail "no free X display number between :90 and :189"
export DISPLAY=:$display_no

# Two monitors side by side, DUMMY0 the primary.
xrandr --addmode DUMMY1 1920x1080 >>"$logs/xrandr.log" 2>&1 &&
    xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0 --primary \
        --output DUMMY1 --mode 1920x1080 --pos 1920x0 >>"$logs/xrandr.log" 2>&1 ||
    fail "xrandr could not set up the two monitors" "$logs/xrandr.log"

# The desktop's scale, before any program reads the X resources.
if [ "$scale" != 100 ]; then
    printf 'Xft.dpi: %d\n' $((96 * scale / 100)) | xrdb -merge >>"$logs/xrandr.log" 2>&1 ||
        fail "xrdb could not set Xft.dpi" "$logs/xrandr.log"
fi
export REELWRIGHT_TEST_SCALE=$scale

# ---------------------------------------------------------------- D-Bus
# After the X server, so that services the bus starts see our display.
bus_address_file=$session/bus-address
start "$logs/dbus.log" dbus-daemon --session --nofork --nopidfile \
    --address="unix:path=$session/bus" --print-address=3 3>"$bus_address_file"
wait_until 100 "$started" test -s "$bus_address_file" || fail "the D-Bus session bus did not start" "$logs/dbus.log"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$bus_address_file")
export DBUS_SESSION_BUS_ADDRESS

# ---------------------------------------------------------------- secret service
# GNOME Keyring's Secret Service on the session bus, with a fresh login
# keyring unlocked by a throw-away password, so that passwords and tokens
# reach a real keyring and never a settings file.
mkdir -p -m 0700 "$XDG_DATA_HOME/keyrings"
keyring_ready() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"
}
printf 'reelwright-test-keyring' >"$session/keyring-password"
start "$logs/gnome-keyring.log" sh -c 'exec gnome-keyring-daemon --foreground --unlock --components=secrets <"$1"' \
    sh "$session/keyring-password"
wait_until 100 "$started" keyring_ready || fail "gnome-keyring did not start" "$logs/gnome-keyring.log"

# ---------------------------------------------------------------- window manager, compositor, tray
# openbox announces itself on the root window once it manages the screen.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
start "$logs/openbox.log" openbox
wait_until 100 "$started" wm_ready || fail "openbox did not start" "$logs/openbox.log"

# The compositor has no window to wait for; it must still be running once the tray is up.
start "$logs/xcompmgr.log" xcompmgr
compositor_pid=$started

# trayer's panel window is called "panel".
tray_ready() { xdotool search --name '^panel$' >/dev/null 2>&1; }
start "$logs/trayer.log" trayer --edge top --align right --widthtype pixel --width 200 --height 24 \
    --transparent false
wait_until 100 "$started" tray_ready || fail "trayer did not start" "$logs/trayer.log"
kill -0 "$compositor_pid" 2>/dev/null || fail "xcompmgr did not start" "$logs/xcompmgr.log"

# ---------------------------------------------------------------- sound
# Both servers give the same devices: a sink "Speakers" (the user's output)
# and a source "Mic" that behaves like a real microphone, a steady 1000 Hz
# tone: the sink "MicFeed" carries the tone and "Mic" is a source of its own
# over MicFeed's monitor.
# Clients never start a sound server of their own.
printf 'autospawn = no\n' >"$session/pulse-client.conf"
export PULSE_CLIENTCONFIG=$session/pulse-client.conf
# The socket paths are fixed here, so tests that change XDG_RUNTIME_DIR still find them.
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
export PIPEWIRE_RUNTIME_DIR=$XDG_RUNTIME_DIR

pulse_ready() { pactl info >/dev/null 2>&1; }

# ---- PulseAudio
# "Mic" delivers small fragments on time: module-sine plays into MicFeed, and a
# muted loopback keeps reading MicFeed's monitor at 20 ms latency, so the null
# sink never renders seconds ahead. (module-sine-source posts 2-second blocks
# of samples that lie in the future, which no microphone does and which upsets
# every timing check.)
start_pulseaudio() {
    cat >"$session/pulse.pa" <<'PA'
load-module module-native-protocol-unix
load-module module-null-sink sink_name=Speakers sink_properties=device.description=Speakers
load-module module-null-sink sink_name=MicFeed sink_properties=device.description=MicFeed
load-module module-remap-source master=MicFeed.monitor source_name=Mic source_properties=device.description=Mic
load-module module-loopback source=MicFeed.monitor sink=MicFeed latency_msec=20 source_dont_move=true sink_dont_move=true
set-default-sink Speakers
set-default-source Mic
PA
    # Kept in the foreground of its own group (no daemon fork), so stopping its
    # group stops it.
    # No real-time scheduling: as root the server would run its threads SCHED_FIFO
    # under an RLIMIT_RTTIME budget, and on a machine loaded by parallel tests the
    # kernel then kills it outright, without a word in any log.
    start "$logs/pulseaudio.out" pulseaudio -n -F "$session/pulse.pa" --exit-idle-time=-1 \
        --realtime=false --high-priority=false \
        --daemonize=no --log-target="file:$logs/pulseaudio.log"
    if ! wait_until 100 "$started" pulse_ready; then
        log_tail "$logs/pulseaudio.out"
        fail "PulseAudio did not start" "$logs/pulseaudio.log"
    fi
    # Mute the keep-alive loopback before the tone starts, so it adds nothing.
    local keepalive
    keepalive=$(pactl list short sink-inputs | awk '$4 == "module-loopback.c" {print $1; exit}')
    [ -n "$keepalive" ] || fail "the microphone's keep-alive loopback is missing" "$logs/pulseaudio.log"
    pactl set-sink-input-mute "$keepalive" 1 || fail "could not mute the keep-alive loopback" "$logs/pulseaudio.log"
    pactl load-module module-sine sink=MicFeed frequency=1000 >/dev/null \
        || fail "could not start the microphone's tone" "$logs/pulseaudio.log"
    # An idle null sink sleeps for its longest latency (2 s) before it notices the
    # loopback's short one; a suspend and resume makes it render in short blocks now.
    pactl suspend-sink MicFeed 1 && pactl suspend-sink MicFeed 0 \
        || fail "could not restart MicFeed's clock" "$logs/pulseaudio.log"
}

# ---- PipeWire
# The daemon, its session manager and its PulseAudio server, as a user's
# desktop runs them (without systemd). The pulse server makes the devices with
# the same modules as above; it has no module-sine, so the tone comes from a
# small player that pacat streams into MicFeed (the stream's own clock keeps it
# on time). PipeWire's real-time threads run without a time budget
# (RLIMIT_RTTIME unlimited), so unlike PulseAudio's they are never killed.
pipewire_ready() { [ -S "$XDG_RUNTIME_DIR/pipewire-0" ]; }
# The session manager has taken up the defaults once the server reports them.
pipewire_defaults_ready() {
    pactl info 2>/dev/null | grep -qx 'Default Sink: Speakers' &&
        pactl info 2>/dev/null | grep -qx 'Default Source: Mic'
}
mic_tone_ready() { pactl list sink-inputs 2>/dev/null | grep -q 'application.name = "MicTone"'; }
start_pipewire() {
    start "$logs/pipewire.log" pipewire
    wait_until 100 "$started" pipewire_ready || fail "PipeWire did not start" "$logs/pipewire.log"
    # No Bluetooth here: WirePlumber's Bluetooth monitor brings its logind
    # module, which needs systemd's login sessions; where there are none (a
    # container, a chroot) WirePlumber ends, and nothing takes up the defaults.
    mkdir -p "$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d"
    printf 'bluez_monitor.enabled = false\n' >"$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d/80-no-bluetooth.lua"
    start "$logs/wireplumber.log" wireplumber
    local wireplumber_pid=$started
    start "$logs/pipewire-pulse.log" pipewire-pulse
    wait_until 100 "$started" pulse_ready || fail "PipeWire's pulse server did not start" "$logs/pipewire-pulse.log"
    pactl load-module module-null-sink sink_name=Speakers sink_properties=device.description=Speakers >/dev/null &&
        pactl load-module module-null-sink sink_name=MicFeed sink_properties=device.description=MicFeed >/dev/null &&
        pactl load-module module-remap-source master=MicFeed.monitor source_name=Mic \
            source_properties=device.description=Mic >/dev/null &&
        pactl set-default-sink Speakers && pactl set-default-source Mic ||
        fail "could not make the sound devices" "$logs/pipewire-pulse.log"
    wait_until 100 "$wireplumber_pid" pipewire_defaults_ready ||
        fail "WirePlumber did not take up the default devices" "$logs/wireplumber.log"
    start "$logs/mic-tone.log" bash -c 'python3 "$1" | pacat --playback -d MicFeed --raw --format=float32le \
        --rate=48000 --channels=1 --latency-msec=200 --client-name=MicTone' mic-tone "$session/mic-tone.py"
    wait_until 100 "$started" mic_tone_ready || fail "the microphone's tone did not start" "$logs/mic-tone.log"
}
# A 1000 Hz sine at half scale, mono 48000 Hz floats, for ever; each block
# holds whole periods, so the tone is seamless.
cat >"$session/mic-tone.py" <<'PY'
import math, struct, sys
rate, frequency, block = 48000, 1000, 4800
samples = [0.5 * math.sin(2 * math.pi * frequency * i / rate) for i in range(block)]
data = struct.pack("<%df" % block, *samples)
while True:
    sys.stdout.buffer.write(data)
PY

case $sound_server in
    pulseaudio) start_pulseaudio ;;
    pipewire) start_pipewire ;;
esac
# Tests may ask which server they run on.
export REELWRIGHT_SOUND_SERVER=$sound_server

# ---------------------------------------------------------------- the command
export REELWRIGHT_TEST_DESKTOP=1
# Tests running in parallel take turns over shared state (input focus, idle
# time, default sound devices...) through lock files here
# (tests/support/DesktopLock.h).
export REELWRIGHT_TEST_DESKTOP_LOCKS=$session/locks
mkdir -p "$REELWRIGHT_TEST_DESKTOP_LOCKS"
if [ "$mode" = shell ]; then
    say "desktop on $DISPLAY; logs in $logs; leave the shell to stop it"
    # Interactive: stays in our terminal's foreground.
    bash -i
    exit $?
fi

# Its own group too, so that whatever it leaves running is stopped with it.
setsid env --default-signal=INT,QUIT "$@" <&0 &
command_pid=$!
groups+=("$command_pid")
wait "$command_pid"
exit $?
