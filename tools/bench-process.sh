#!/bin/sh
# Runs the process benchmark (built by the default preset) and prints, for every case, its cost per
# stereo frame and its ratio to the baseline of the same block size measured in the same run, then each
# subnormal-input case as a ratio to the same case with normal input (the goal is at most 1.1).
# Usage: tools/bench-process.sh [build-dir] [extra benchmark args...]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
[ $# -gt 0 ] && shift
bin="$build/bench/ProcessBench"
if [ ! -x "$bin" ]; then
  cmake --build "$build" -j2 --target ProcessBench
fi
csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
"$bin" --benchmark_format=csv --benchmark_min_time=0.2 "$@" 2>/dev/null >"$csv"
awk -F, '
  NR == 1 { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); col[h] = i }; next }
  {
    name = $col["name"]; gsub(/"/, "", name)
    ns = $col["ns_per_frame"] * 1e9
    n = split(name, part, "/"); frames = part[n]
    if (part[1] == "BM_Baseline") base[frames] = ns
    else { order[++count] = name; cost[name] = ns; block[name] = frames }
  }
  END {
    printf "%-34s %12s %14s\n", "case (frames per block)", "ns/frame", "x baseline"
    for (f in base) printf "%-34s %12.2f %14s\n", "baseline/" f, base[f], "1.00"
    for (i = 1; i <= count; i++) {
      name = order[i]; sub(/^BM_Process\//, "", name)
      printf "%-34s %12.2f %14.2f\n", name, cost[order[i]], cost[order[i]] / base[block[order[i]]]
    }
    printf "\n%-34s %12s %14s\n", "subnormal input", "ns/frame", "x normal"
    for (i = 1; i <= count; i++) {
      name = order[i]
      if (name !~ /^BM_Process\/subnormal_/) continue
      twin = name; sub(/subnormal_/, "", twin)
      if (!(twin in cost)) continue
      shown = name; sub(/^BM_Process\//, "", shown)
      printf "%-34s %12.2f %14.2f\n", shown, cost[name], cost[name] / cost[twin]
    }
  }' "$csv"
