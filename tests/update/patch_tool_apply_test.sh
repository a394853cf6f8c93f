#!/usr/bin/env bash
# ryn_patch_tool apply: patches applied in the launcher's order to a copy of the client, with
# Windows archive paths, the refusal of targets outside the game folder and reader errors.
# Usage: patch_tool_apply_test.sh PATH/TO/ryn_patch_tool
set -uo pipefail
tool=$(realpath "$1")
source "$(dirname "$0")/../support/tool_test.sh"

# package OUT ARCHIVE_PATH NAME CONTENT: written by hand, since "npatch create" refuses the
# archive paths that these cases give the launcher.
package() {
  { printf 'TALOPATCH1'; le16 ${#2}; printf '%s' "$2"; le32 1; le16 ${#3}; printf '%s' "$3"; le32 ${#4}; printf '%s' "$4"; } > "$1"
}

printf 'one' > one.txt
printf 'two' > two.txt
printf 'three' > three.txt
mkdir -p game/data patches bad unsafe
"$tool" archive create game/data/x.hed a.txt=one.txt >/dev/null || { echo "FAIL archive create"; exit 1; }
# Numbered with equal widths they apply in numeric order; ".cab" and ".npatch" are one
# sequence; a drive, a root and backslashes in the archive path are Windows path syntax.
package patches/0002.npatch 'C:\data\x.hed' a.txt two
"$tool" cab create patches/0010.cab 'data\x.hed' a.txt=three.txt new.txt=one.txt >/dev/null
printf 'not a patch' > patches/0001.NPATCH
printf 'not a patch' > patches/notes.txt

usage="usage: ryn_patch_tool apply [--dry-run] GAME_FOLDER PATCH_FOLDER"
skipped='warning: skipped 0001.NPATCH: the launcher applies only files ending in ".npatch" or ".cab" written in small letters
warning: skipped notes.txt: not a patch (the launcher applies only files ending in ".npatch" or ".cab")'
expect "usage" 2 "" "$usage" -- "$tool" apply game
expect "missing game folder" 1 "" "Game folder not found: nowhere" -- "$tool" apply nowhere patches
expect "missing patch folder" 1 "" "Patch folder not found: no-patches" -- "$tool" apply game no-patches
expect "apply" 0 '0002.npatch -> C:\data\x.hed: 1 replaced, 0 added
0010.cab -> data\x.hed: 1 replaced, 1 added
2 patches applied' "$skipped" -- "$tool" apply game patches
expect "entry replaced last by the cab" 0 "" "" -- "$tool" archive extract game/data/x.hed a.txt a.out
[ "$(cat a.out)" = "three" ] || fail "a.txt holds '$(cat a.out)'"
expect "entry added by the cab" 0 "" "" -- "$tool" archive extract game/data/x.hed new.txt new.out
[ "$(cat new.out)" = "one" ] || fail "new.txt holds '$(cat new.out)'"

"$tool" archive create x.hed a.txt=one.txt >/dev/null
package unsafe/1.npatch '..\x.hed' a.txt two
for mode in "" --dry-run; do
  expect "target outside the game folder $mode" 1 "" "1.npatch: Patch target is outside the game folder." -- \
    "$tool" apply $mode game unsafe
done
expect "outside archive untouched" 0 "" "" -- "$tool" archive extract x.hed a.txt x.out
[ "$(cat x.out)" = "one" ] || fail "outside archive changed"

head -c 40 /dev/zero > bad/1.cab
expect "corrupt legacy patch" 1 "" "1.cab: Legacy .cab ciphertext length is invalid.
Patch: $work/bad/1.cab
Launcher 2.1.6" -- "$tool" apply game "$work/bad"

# archive replace and create copy their files in chunks: a file of several chunks reads
# back whole, and a missing file is reported before the archive changes.
head -c 3000000 /dev/urandom > large.bin
expect "archive replace from a large file" 0 "" 'warning: "big.bin" is not in the archive: adding it as a new entry' -- "$tool" archive replace game/data/x.hed big.bin=large.bin a.txt=two.txt
expect "large entry reads back" 0 "" "" -- bash -c "'$tool' archive extract game/data/x.hed big.bin big.out && cmp -s big.out large.bin"
cp game/data/x.hed before.hed
expect "archive replace from a missing file" 1 "" "Could not read missing.bin: No such file or directory." -- \
  "$tool" archive replace game/data/x.hed c.bin=missing.bin
cmp -s game/data/x.hed before.hed || fail "index changed by a failed replace"
expect "archive create from a large file" 0 "" "" -- "$tool" archive create copy.hed big.bin=large.bin
expect "created entry is the file" 0 "" "" -- bash -c "tail -c +1 copy.dat | head -c 3000000 | cmp -s - large.bin"

# A data file of 1.9 GB, mostly dead (a sparse file), and a package that adds 300 MB: the
# pair is compacted first, and the entries read back.
mkdir -p worn/data worn-patches
"$tool" archive create worn/data/w.hed keep.txt=one.txt >/dev/null && truncate -s 1900000000 worn/data/w.dat
{ printf 'head'; head -c $((300000000 - 8)) /dev/zero; printf 'tail'; } > big300.bin
"$tool" npatch create worn-patches/001.npatch 'data\w.hed' big.bin=big300.bin keep.txt=two.txt >/dev/null
expect "apply past 2 GiB compacts" 0 '001.npatch -> data\w.hed: 1 replaced, 1 added
1 patch applied' "" -- "$tool" apply worn worn-patches
expect "the big entry reads back" 0 "" "" -- bash -c "'$tool' archive extract worn/data/w.hed big.bin big.out && cmp -s big.out big300.bin"
expect "the replaced entry reads back" 0 "" "" -- bash -c "'$tool' archive extract worn/data/w.hed keep.txt k.out && [ \"\$(cat k.out)\" = two ]"
expect "the data file holds little dead" 0 "# 2 entries; data file 300000040 bytes: 300000024 live, 16 dead" "" -- \
  bash -c "'$tool' archive list worn/data/w.hed | tail -n 1"
rm -f big300.bin big.out worn-patches/001.npatch

finish "all apply checks passed"
