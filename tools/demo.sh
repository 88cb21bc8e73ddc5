#!/usr/bin/env bash
# The README's main command. On a fresh Debian machine: installs the dependencies, builds Plimvex and
# plimvex-host, installs the plug-in to ~/.clap (CLAP) and ~/.lv2 (LV2), synthesises a short drum loop,
# renders it through the example mods (tools/demo/demo-mods.json) with a host loop of 4 passes, and
# leaves the processed audio, the saved state, its JSON form and the editor's picture in one folder.
#
# Environment: PLIMVEX_DEMO_OUT (output folder, default out/demo), PLIMVEX_DEMO_BARS (loop length in
# bars of 4/4 at 120 BPM, default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${PLIMVEX_DEMO_OUT:-$PWD/out/demo}"
bars="${PLIMVEX_DEMO_BARS:-2}"

tools/setup-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target install-clap install-lv2 plimvex-host

host=(build/tools/host/plimvex-host --plugin "$HOME/.clap/Plimvex.clap")
mkdir -p "$out"
unit=bars; [ "$bars" = 1 ] && unit=bar
"${host[@]}" info >"$out/info.txt"
"${host[@]}" synth "$out/loop.wav" --bars "$bars" --tempo 120
"${host[@]}" render "$out/loop.wav" "$out/processed.wav" --state tools/demo/demo-mods.json --tempo 120 \
   --loop "0b:$((bars * 4))b" --passes 4 --save-state "$out/state.bin" --snapshot "$out/editor.png"
"${host[@]}" mods export "$out/state.bin" "$out/mods.json"

cat <<MSG

Plimvex is installed at $HOME/.clap/Plimvex.clap (CLAP) and $HOME/.lv2/Plimvex.lv2 (LV2).
The demo left in $out:
  loop.wav        the synthesised input loop ($bars $unit at 120 BPM)
  processed.wav   the loop played 4 times through Plimvex with the example mods
  state.bin       the plug-in's saved state after the render
  mods.json       the same state in readable form (edit it and render again with --state mods.json)
  editor.png      the editor as it looks after the render: the captured audio, the loop and the mods
  info.txt        what a host sees: descriptor, ports, configurations, parameters
MSG
