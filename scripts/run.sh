#!/usr/bin/env bash
# Installs what the program needs, builds it and starts Reelwright.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-packages.sh" build
"$root/scripts/build.sh"
exec "${REELWRIGHT_BUILD_DIR:-$root/build}/reelwright" "$@"
