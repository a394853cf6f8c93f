#!/usr/bin/env bash
# Runs the game start benchmarks under Wine and compares the hash with sha256sum.
#   tests/bench/game_bench.sh BUILD_TREE [SCRATCH_FOLDER]
# RYN_WINEPREFIX chooses the Wine prefix as for scripts/wine-exec.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
tree=${1:?build tree of the Windows build}
scratch=${2:-$(mktemp -d)}
mkdir -p "$scratch"
windows_scratch="Z:${scratch//\//\\}"
hash_output=$("$here/scripts/wine-exec" "$tree/bin/ryn_game_bench.exe" "$windows_scratch" hash)
echo "$hash_output"
ours=$(echo "$hash_output" | sed -n 's/.*best of [0-9]*: \([0-9.]*\) s.*/\1/p')
best=""
for run in 1 2 3; do
  start=$(date +%s.%N)
  sha256sum "$scratch/hash-256MiB.bin" >/dev/null
  time=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
  if [ -z "$best" ] || awk -v t="$time" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$time; fi
done
echo "hash: sha256sum 256 MiB best of 3: $best s, digest $(sha256sum "$scratch/hash-256MiB.bin" | cut -c1-64)"
echo "hash: throughput of HashFileSha256Hex / sha256sum = $(awk -v s="$best" -v o="$ours" 'BEGIN { printf "%.2f", s / o }')"
rm -f "$scratch/hash-256MiB.bin"
"$here/scripts/wine-exec" "$tree/bin/ryn_game_bench.exe" "$windows_scratch" fonts
