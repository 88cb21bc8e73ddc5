#!/usr/bin/env bash
# Installs dependencies, builds Plimvex and runs the whole test suite: a normal build, then the
# suite again under AddressSanitizer+UBSan and under ThreadSanitizer, then a packager's plain Release
# build, then runs the README's demo. The presets treat warnings as errors; the Release build does not.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-deps.sh
jobs=$(nproc)
for preset in default asan tsan; do
  echo "=== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset tests"
  ctest --preset "$preset" -j "$jobs"
  if [ "$preset" = default ]; then
    # A few seconds of the editor session benchmark (figures are printed, not checked).
    echo "=== editor session smoke"
    build/bench/EditorSessionBench --smoke
    PLIMVEX_X11_NO_SHM=1 build/bench/EditorSessionBench --smoke
  fi
done
# A distribution's build: no preset, its own optimisation, warnings shown but never fatal.
echo "=== plain Release build"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j "$jobs"
# The README's main command, on a short input, so it cannot rot.
echo "=== demo"
PLIMVEX_DEMO_BARS=1 PLIMVEX_DEMO_OUT="$PWD/build/demo-ci" tools/demo.sh
# The Debian package from the Release build; on CI it is installed and both plug-ins load from /usr/lib.
echo "=== Debian package"
tools/test-package.sh build-release
