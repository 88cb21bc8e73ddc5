#!/usr/bin/env bash
# Builds Plimvex, installs the module to ~/.clap and loads the installed copy through plimvex-host,
# which prints the descriptor, the audio configurations and parameters and runs a test tone through it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target install-clap plimvex-host
echo "=== loading $HOME/.clap/Plimvex.clap"
build/tools/host/plimvex-host "$HOME/.clap/Plimvex.clap"
