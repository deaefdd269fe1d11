#!/usr/bin/env bash
# Renders every window of the program into PNG files inside the test desktop.
# Usage: scripts/screenshots.sh [folder]   (default: build/screenshots)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${REELWRIGHT_BUILD_DIR:-$root/build}
out=$(realpath -m "${1:-$build/screenshots}")
"$root/scripts/build.sh"
"$root/scripts/test-desktop.sh" run "$build/reelwright" --render-windows "$out"
echo "Screenshots in $out"
