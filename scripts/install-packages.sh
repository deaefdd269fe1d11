#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt marked with any of
# the given uses ("build", "test"). Asks apt only for what is missing, so a
# second run is quick and works offline.
#   scripts/install-packages.sh build test
set -euo pipefail
list="$(cd "$(dirname "$0")" && pwd)/debian-packages.txt"

packages=()
while read -r use package _; do
  case $use in ''|'#'*) continue ;; esac
  for wanted in "$@"; do
    [ "$use" = "$wanted" ] && packages+=("$package")
  done
done < "$list"

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing Debian packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
