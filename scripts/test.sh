#!/usr/bin/env bash
# Installs what the program and the test desktop need, builds everything and
# runs every test: unit tests and, inside a private test desktop (X server with
# two monitors, window manager, compositor, tray, D-Bus, PulseAudio), the
# desktop tests. Extra arguments go to ctest (e.g. -L unit, -R Lang).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${REELWRIGHT_BUILD_DIR:-$root/build}
"$root/scripts/install-packages.sh" build test
"$root/scripts/build.sh"
# Desktop tests record real screens and real sound in real time and measure
# what they hear: half the cores, at most four at once, so that the tests
# themselves never starve the sound server or the encoders.
jobs=$(( $(nproc) / 2 ))
[ "$jobs" -lt 1 ] && jobs=1
[ "$jobs" -gt 4 ] && jobs=4
exec "$root/scripts/test-desktop.sh" run ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
