#!/usr/bin/env bash
# Compaction: a pair whose data file holds 1.5 GB, 500 MB of it live, compacted with
# "ryn_patch_tool archive compact" against cp of 500 MB (then synced, as compaction flushes
# its pair) on the same disk, with the tool's peak memory. Goals: within 1.2 x of cp, peak
# memory under 32 MiB. cp copies inside the kernel where it can (copy_file_range); dd with
# 1 MiB blocks is the copy through a program's own buffer that compaction makes, shown too.
#   tests/bench/archive_compact_bench.sh BUILD_NATIVE_DIR [SCRATCH_FOLDER] [RUNS]
# The live entries are real bytes (50 entries of 10 MB, replaced twice, so the first 1 GB of
# the data file is dead and the live 500 MB lie behind it), read from the page cache by
# every side; each timed step starts after the dirty pages of the steps before are written.
set -euo pipefail
native=$(realpath "$1")
work=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/ryn-compact-bench.XXXXXX")
runs=${3:-3}
trap 'rm -rf "$work"' EXIT
cd "$work"
tool="$native/bin/ryn_patch_tool"
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

head -c 10000000 /dev/urandom > chunk.bin
entries=()
for i in $(seq 1 50); do entries+=("e$i.bin=chunk.bin"); done
worn_pair() {
  rm -f worn.hed worn.dat
  "$tool" archive create worn.hed "${entries[@]}"
  "$tool" archive replace worn.hed "${entries[@]}"
  "$tool" archive replace worn.hed "${entries[@]}"
}
worn_pair
tail -c 500000000 worn.dat > live.bin
"$tool" archive list worn.hed | tail -n 1

# settle: no dirty pages of the steps before, and a moment for the disk to finish them.
settle() { sync; sleep 2; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
timed() { local start end; start=$(date +%s.%N); "$@"; end=$(date +%s.%N); seconds "$start" "$end"; }
for run in $(seq 1 "$runs"); do
  worn_pair
  cat worn.dat live.bin > /dev/null
  rm -f copy.bin
  settle
  copy=$(timed bash -c 'cp live.bin copy.bin && sync copy.bin')
  rm -f copy.bin
  settle
  dd=$(timed bash -c 'dd if=live.bin of=copy.bin bs=1M status=none && sync copy.bin')
  rm -f copy.bin
  settle
  compact=$(timed bash -c "/usr/bin/time -f '%M' -o time.txt '$tool' archive compact worn.hed > summary.txt")
  kib=$(cat time.txt)
  echo "run $run: compact $compact s, cp+sync $copy s (ratio $(ratio "$compact" "$copy")), dd+sync $dd s (ratio $(ratio "$compact" "$dd")), peak memory $((kib / 1024)) MiB"
done
tail -n 1 summary.txt
