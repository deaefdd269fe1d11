#!/bin/sh
# Opens the desktop's sound settings: the first program found on PATH wins.
# It is started in the background, so the caller does not wait for it.

launch() {
    "$@" </dev/null >/dev/null 2>&1 &
    exit 0
}

have() {
    command -v "$1" >/dev/null 2>&1
}

if have pavucontrol; then launch pavucontrol; fi
if have pavucontrol-qt; then launch pavucontrol-qt; fi
if have gnome-control-center; then launch gnome-control-center sound; fi
if have cinnamon-settings; then launch cinnamon-settings sound; fi
if have mate-volume-control; then launch mate-volume-control; fi
if have systemsettings; then launch systemsettings kcm_pulseaudio; fi
if have systemsettings5; then launch systemsettings5 kcm_pulseaudio; fi

echo "No sound settings program found (tried pavucontrol, pavucontrol-qt, gnome-control-center," \
    "cinnamon-settings, mate-volume-control, systemsettings)." >&2
exit 1
