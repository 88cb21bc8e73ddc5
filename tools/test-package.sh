#!/usr/bin/env bash
# The Debian package: builds it from a build folder (default build-release) and checks what it holds.
# On CI (CI=true) or with PLIMVEX_TEST_PACKAGE=1 it then installs it with apt and loads both installed
# plug-ins from the system paths: the CLAP module through the project's test host (plimvex-host), the
# LV2 plug-ins through lilv (plimvex-lv2host, lv2info), and checks that the two formats render the
# demo loop with the demo mods to the same file.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build-release}" && pwd)
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/plimvex_*.deb | head -n 1)
echo "package: $deb"
dpkg-deb -f "$deb" Depends
contents=$(dpkg-deb -c "$deb")
for f in usr/bin/plimvex-host usr/lib/clap/Plimvex.clap usr/lib/lv2/Plimvex.lv2/Plimvex.so \
         usr/lib/lv2/Plimvex.lv2/manifest.ttl usr/lib/lv2/Plimvex.lv2/Plimvex.ttl; do
  grep -q " \./$f\$" <<<"$contents" || { echo "the package lacks /$f" >&2; exit 1; }
done
if [ "${CI:-}" != true ] && [ "${PLIMVEX_TEST_PACKAGE:-}" != 1 ]; then
  echo "not installed (CI=true or PLIMVEX_TEST_PACKAGE=1 installs it with apt)"
  exit 0
fi
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
clap=(/usr/bin/plimvex-host --plugin /usr/lib/clap/Plimvex.clap)
"${clap[@]}" info >"$tmp/clap.txt"
head -n 3 "$tmp/clap.txt"
"${clap[@]}" synth "$tmp/loop.wav" --bars 1 --bits float
"${clap[@]}" render "$tmp/loop.wav" "$tmp/clap.wav" --state tools/demo/demo-mods.json --save-state "$tmp/state.bin" --quiet
# Only the system folder on the LV2 path, so nothing but the installed bundle can answer.
export LV2_PATH=/usr/lib/lv2
lv2=("$build/tools/lv2host/plimvex-lv2host")
"${lv2[@]}" info | tee "$tmp/lv2.txt" | grep -E "^https|bundle"
[ "$(grep -c 'bundle: file:///usr/lib/lv2/Plimvex.lv2/' "$tmp/lv2.txt")" = 2 ]
lv2info https://brenk.audio/plimvex/stereo >"$tmp/lv2info.txt" 2>&1
if grep -i -e warning -e error "$tmp/lv2info.txt"; then exit 1; fi
"${lv2[@]}" render "$tmp/loop.wav" "$tmp/lv2.wav" --state "$tmp/state.bin"
cmp "$tmp/clap.wav" "$tmp/lv2.wav"
echo "installed CLAP and LV2 plug-ins load and render the same"
