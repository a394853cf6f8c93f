#!/usr/bin/env bash
# Patches of any size: applying a 1.3 GB package under Wine against cp of the same bytes on
# the same disk, with the peak memory (goal: under 64 MiB, whatever the package size), and
# "npatch list" of a 256 MB package against sha256sum of the same file.
#   tests/bench/patch_apply_bench.sh BUILD_WIN_DIR BUILD_NATIVE_DIR [SCRATCH_FOLDER]
# Uses scripts/wine-exec (RYN_WINEPREFIX chooses the prefix). The files are real bytes of a
# repeating pattern, written once before timing, so every run reads them from the page cache.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
win=$(realpath "$1")
native=$(realpath "$2")
work=$(mktemp -d "${3:-${TMPDIR:-/tmp}}/ryn-patch-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
wine_exec="$here/scripts/wine-exec"
z() { echo "Z:$work/$1"; }
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
# package FILE SIZE: a package of one entry "big.bin" of SIZE pattern bytes for data\big.hed.
package() {
  local path='data\big.hed'
  { printf 'TALOPATCH1'; le16 ${#path}; printf '%s' "$path"; le32 1; le16 7; printf 'big.bin'; le32 "$2"
    { yes 'RYN patch benchmark pattern 0123456789abcdefghijklmnopqrstuvwxyz' || true; } | head -c "$2"; } > "$1"
}
fresh_game() {
  rm -rf game && mkdir -p game/data
  printf 'small' > small.txt
  "$wine_exec" "$win/bin/ryn_patch_tool.exe" archive create "$(z game/data/big.hed)" small.txt="$(z small.txt)"
}
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

size=1300000000
mkdir -p patches
package patches/0001.npatch $size
cat patches/0001.npatch > /dev/null

# Every timed step starts with no dirty pages left by the steps before it.
fresh_game
sync
read -r tool_kib tool_seconds < <(/usr/bin/time -f '%M %e' "$wine_exec" "$win/bin/ryn_patch_tool.exe" apply \
  "$(z game)" "$(z patches)" 2>&1 >/dev/null | tail -1)
# The machine may be shared: each side takes the best of three runs, alternating.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
apply_seconds="" cp_seconds="" cp_sync_seconds="" peak=""
for run in 1 2 3; do
  fresh_game
  sync
  line=$("$wine_exec" "$win/bin/ryn_patch_apply_bench.exe" "$(z game)" "$(z patches)" | tr -d '\r')
  apply_seconds=$(best "$apply_seconds" "$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
  peak="$peak ${line#*seconds=* }"
  sync
  start=$(date +%s.%N)
  cp --sparse=never patches/0001.npatch copy.bin
  copied=$(date +%s.%N)
  sync copy.bin
  cp_seconds=$(best "$cp_seconds" "$(seconds "$start" "$copied")")
  cp_sync_seconds=$(best "$cp_sync_seconds" "$(seconds "$start" "$(date +%s.%N)")")
  rm -f copy.bin
done
echo "apply 1.3 GB package under Wine (best of 3): ApplyPatches ${apply_seconds} s; cp of the package ${cp_seconds} s," \
  "cp + sync ${cp_sync_seconds} s; ratio $(ratio "$apply_seconds" "$cp_seconds") to cp," \
  "$(ratio "$apply_seconds" "$cp_sync_seconds") to cp + sync; memory per run:$peak"
echo "ryn_patch_tool.exe apply: ${tool_seconds} s wall with Wine's start, peak resident $((tool_kib / 1024)) MiB" \
  "(Wine's own mappings included)"
rm -rf game patches

size=268435456
package list.npatch $size
cat list.npatch > /dev/null
list_seconds="" sha_seconds=""
for run in 1 2 3; do
  sync
  read -r list_kib seconds_now < <(/usr/bin/time -f '%M %e' "$native/bin/ryn_patch_tool" npatch list list.npatch \
    2>&1 >/dev/null | tail -1)
  list_seconds=$(best "$list_seconds" "$seconds_now")
  start=$(date +%s.%N)
  sha256sum list.npatch > /dev/null
  sha_seconds=$(best "$sha_seconds" "$(seconds "$start" "$(date +%s.%N)")")
done
read -r wine_list_kib wine_list_seconds < <(/usr/bin/time -f '%M %e' "$wine_exec" "$win/bin/ryn_patch_tool.exe" \
  npatch list "$(z list.npatch)" 2>&1 >/dev/null | tail -1)
echo "npatch list of 256 MiB (native, best of 3): ${list_seconds} s, peak resident $((list_kib / 1024)) MiB;" \
  "sha256sum ${sha_seconds} s; ratio $(awk -v a="$list_seconds" -v b="$sha_seconds" 'BEGIN { printf "%.2f", a / b }')"
echo "npatch list of 256 MiB (Wine): ${wine_list_seconds} s, peak resident $((wine_list_kib / 1024)) MiB"
