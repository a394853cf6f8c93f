#!/usr/bin/env bash
# Patches larger than a 32-bit program could hold in memory, applied by the Windows build of
# ryn_patch_tool under Wine (the launcher's own patch application): a ".npatch" with one
# entry of 1.3 GB, or a legacy ".cab" with one of 600 MB. The entry read back from the
# archive must have the right size and digest.
# Usage: patch_tool_large_test.sh WINE_EXEC ryn_patch_tool.exe npatch|cab
#
# The entry is a sparse file with a few marked places (the start, a chunk boundary, the
# middle and the end), so that making it costs no disk time and a misplaced or lost chunk
# changes the digest.
set -uo pipefail
wine_exec=$(realpath "$1")
tool=$(realpath "$2")
kind=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/ryn-large-patch.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() {
  echo "FAIL: $*"
  exit 1
}
# Runs the tool under Wine with the paths given as Z: paths.
tool() { "$wine_exec" "$tool" "$@"; }
win() { echo "Z:$work/$1"; }
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }

case $kind in
  npatch) size=1300000007 ;;
  cab) size=600000011 ;;
  *) fail "unknown kind $kind" ;;
esac

mkdir -p game/data patches
printf 'small' > small.txt
tool archive create "$(win game/data/big.hed)" small.txt="$(win small.txt)" || fail "archive create"

truncate -s "$size" entry.bin
for offset in 0 1048570 $((size / 2)) $((size - 20)); do
  printf 'marker at %d' "$offset" | dd of=entry.bin bs=1 seek="$offset" conv=notrunc status=none
done
expected=$(sha256sum < entry.bin | cut -d' ' -f1)

if [ "$kind" = npatch ]; then
  # The package is its head followed by the entry's bytes; made sparse the same way.
  path='data\big.hed'
  { printf 'TALOPATCH1'; le16 ${#path}; printf '%s' "$path"; le32 1; le16 7; printf 'big.bin'; le32 "$size"; } > head.bin
  head_size=$(stat -c %s head.bin)
  cp head.bin patches/0001.npatch
  truncate -s $((head_size + size)) patches/0001.npatch
  for offset in 0 1048570 $((size / 2)) $((size - 20)); do
    printf 'marker at %d' "$offset" |
      dd of=patches/0001.npatch bs=1 seek=$((head_size + offset)) conv=notrunc status=none
  done
  listed=$(tool npatch list "$(win patches/0001.npatch)" | tr -d '\r') || fail "npatch list"
  [ "$listed" = "$(printf 'data\\big.hed\nbig.bin\t%s\t%s' "$size" "$expected")" ] || fail "npatch list printed: $listed"
  patch=0001.npatch
else
  tool cab create "$(win patches/0001.cab)" 'data\big.hed' big.bin="$(win entry.bin)" || fail "cab create"
  patch=0001.cab
fi
rm -f entry.bin

applied=$(tool apply "$(win game)" "$(win patches)" | tr -d '\r') || fail "apply: $applied"
[ "$applied" = "$(printf '%s -> data\\big.hed: 0 replaced, 1 added\n1 patch applied' "$patch")" ] ||
  fail "apply printed: $applied"
leftovers=$(ls patches)
[ "$leftovers" = "$patch" ] || fail "left in the patch folder: $leftovers"

# index, name, offset, stored size, unpacked size, stored|packed
listing=$(tool archive list "$(win game/data/big.hed)" | tr -d '\r') || fail "archive list"
line=$(printf '%s\n' "$listing" | awk -F'\t' '$2 == "big.bin"')
offset=$(printf '%s' "$line" | cut -f3)
[ "$(printf '%s' "$line" | cut -f4-6)" = "$(printf '%s\t%s\tstored' "$size" "$size")" ] || fail "entry listed as: $line"
[ "$(printf '%s\n' "$listing" | awk -F'\t' '$2 == "small.txt"' | cut -f4)" = 5 ] || fail "small.txt changed: $listing"
digest=$(tail -c +$((offset + 1)) game/data/big.dat | head -c "$size" | sha256sum | cut -d' ' -f1)
[ "$digest" = "$expected" ] || fail "entry digest $digest, expected $expected"
echo "ok: $kind entry of $size bytes applied and read back"
