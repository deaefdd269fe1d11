#!/usr/bin/env bash
# Installs what the program and the test desktop need, builds everything and
# runs every test: unit tests and, inside private test desktops (X server with
# two monitors, window manager, compositor, tray, D-Bus, a sound server), the
# desktop tests. Three runs, each in a test desktop of its own:
#   1. every test but those that change the displays, on PulseAudio;
#   2. the tests labelled "sound" (sound devices, recording, the merge) again,
#      on PipeWire, but for the minute on a busy machine;
#   3. the tests labelled "displays", one at a time;
#   4. the tests of what is placed on screen and recorded (overlay, recording
#      panel, click rings, annotation, a region and a full display through
#      the program) on a desktop scaled to 200 %, and the overlay's pixel
#      test at 150 %.
# In these runs a failed test runs once more and fails the run only when
# it fails twice: a safety net, not a cure. A test that fails its first try
# has a fault (a race with another test, a wait for the wrong thing), so the
# end lists every first-try failure beside each run's time.
# With arguments, only one run: the arguments go to ctest (e.g. -L unit,
# -R Lang) inside one test desktop whose sound server REELWRIGHT_SOUND_SERVER
# chooses (PulseAudio by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${REELWRIGHT_BUILD_DIR:-$root/build}
"$root/scripts/install-packages.sh" build test
"$root/scripts/build.sh"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

# The desktop's scale is $scale percent (100 unless set for the call).
ctest_in_desktop() { # sound-server ctest-arguments...
    local server=$1
    shift
    REELWRIGHT_SOUND_SERVER=$server "$root/scripts/test-desktop.sh" --scale "${scale:-100}" run \
        ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
}

if [ $# -gt 0 ]; then
    ctest_in_desktop "${REELWRIGHT_SOUND_SERVER:-pulseaudio}" "$@"
    exit $?
fi

# The tests that failed a try, with how many tries they failed, from ctest's
# output: with --repeat each try prints a "Test #N: name ..." line, a failed
# one with "***Failed", "***Timeout", "***Exception..." or "***Not Run".
failed_tries() { # ctest-output-file
    sed -nE 's/^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: ([^ ]+) .*\*\*\*(Failed|Timeout|Exception|Not Run).*/\2/p' "$1" |
        sort | uniq -c
}

status=0
summary=()
first_try=()
outputs=$(mktemp -d)
trap 'rm -rf "$outputs"' EXIT
run() { # title sound-server ctest-arguments...
    local title=$1 started=$SECONDS result=0 output="$outputs/run-${#summary[@]}.log" count name
    shift
    echo "==== $title" >&2
    ctest_in_desktop "$@" --repeat until-pass:2 2>&1 | tee "$output" || result=$?
    [ $result -eq 0 ] || status=1
    summary+=("$(printf '%-40s %4d s  %s' "$title" $((SECONDS - started)) \
        "$([ $result -eq 0 ] && echo passed || echo FAILED)")")
    while read -r count name; do
        first_try+=("$(printf '%-40s %s (%s)' "$title" "$name" \
            "$([ "$count" -gt 1 ] && echo "failed twice" || echo "passed its second try")")")
    done < <(failed_tries "$output")
}
run "all but the display changes, PulseAudio" pulseaudio -LE displays
# The minute on a busy machine holds every core for its length; what it
# guards (the writer taking all the sound it is given) is the same on both
# servers, so it runs on PulseAudio only.
run "sound, PipeWire" pipewire -L sound -E OnABusyMachine
run "display changes, one at a time" pulseaudio -L displays
scaled='^(RegionOverlayDesktop|AnnotationTextDesktop|DisplaysDesktop|RegionRecordingDesktop|RecordingPanelShell)\.'
scaled+='|^RecordingPanelDesktop\.(Boundary|TheRectangleTool|TheWebcam|ARecordingThatEnds|TextTyped|TheElapsedTime)'
scaled+='|^RecordingPanelDesktop\.(TheVolumeKnob|WhereAnotherProgram|EveryColourOfTheStyleBar|TextComesOut)'
scaled+='|^ShellDesktopTest\.FullDisplay'
scale=200 run "scaled to 200 %" pulseaudio -LE displays -R "$scaled"
scale=150 run "the overlay's pixels at 150 %" pulseaudio -LE displays -R '^RegionOverlayDesktop\.DragAndOk'
printf '%s\n' "==== test runs" "${summary[@]}" >&2
echo "==== tests that failed their first try: ${#first_try[@]}" >&2
[ ${#first_try[@]} -eq 0 ] || printf '%s\n' "${first_try[@]}" >&2
exit $status
