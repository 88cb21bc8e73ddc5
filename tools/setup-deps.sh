#!/usr/bin/env bash
# Installs everything Plimvex needs to build, test and demo on a Debian machine.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
PKGS=(build-essential cmake pkg-config clang googletest libgtest-dev libbenchmark-dev
      libcairo2-dev libfreetype-dev libpng-dev libx11-dev libxext-dev libxtst-dev fonts-roboto-unhinted
      libsndfile1-dev nlohmann-json3-dev libasound2-dev
      lv2-dev liblilv-dev lilv-utils sordi python3 jalv jackd2 ardour
      xvfb xdotool x11-utils x11-apps imagemagick qtractor)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
