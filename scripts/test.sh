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
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
exec "$root/scripts/test-desktop.sh" run ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
