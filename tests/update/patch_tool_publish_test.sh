#!/usr/bin/env bash
# ryn_patch_tool publish, install and verify: a version folder made from two client folders,
# installed the way the launcher installs it, turns a copy of the old client into one that reads like
# the new; verify finds damaged pairs, entries and published files.
# Usage: patch_tool_publish_test.sh PATH/TO/ryn_patch_tool
set -uo pipefail
tool=$(realpath "$1")
source "$(dirname "$0")/../support/tool_test.sh"

# The entries of every pair and the plain files of a folder, as one comparable text; what
# only the old client has (an update cannot remove it) is left out.
describe() {
  local game=$1 out
  out=$(mktemp)
  (cd "$game" && find . -type f ! -name '*.hed' ! -name '*.dat' ! -name ryn.ver ! -name obsolete.txt -print0 |
    sort -z | xargs -0 sha256sum)
  for hed in $(cd "$game" && find . -name '*.hed' | sort); do
    "$tool" archive list "$game/$hed" | grep -v '^#' | cut -f2 | sort -u | grep -vx gone.txt | while IFS= read -r name; do
      "$tool" archive extract "$game/$hed" "$name" "$out" >/dev/null 2>&1 || echo "unreadable"
      echo "$hed $name $(sha256sum < "$out" | cut -c1-64)"
    done
  done
  rm -f "$out"
}

printf 'sword' > sword.txt; printf 'shield' > shield.txt; printf 'bow v2' > bow2.txt; printf 'bow' > bow.txt
head -c 300000 /dev/urandom > big.bin
printf 'id,name\r\n' > table.csv
mkdir -p old/data/xls new/data/xls
# Packed and stored archives: one entry unchanged, one changed, one added, one removed.
"$tool" archive create old/data/xls/table.hed --pack a.csv=table.csv bow.txt=bow.txt gone.txt=sword.txt >/dev/null
"$tool" archive create new/data/xls/table.hed --pack a.csv=table.csv bow.txt=bow2.txt new.txt=shield.txt >/dev/null
"$tool" archive create old/data/ryn.hed big.bin=big.bin sword.txt=sword.txt >/dev/null
"$tool" archive create new/data/ryn.hed big.bin=big.bin sword.txt=shield.txt >/dev/null
# An unchanged pair, a pair that is new, plain files changed, added and removed.
"$tool" archive create old/data/same.hed s.txt=sword.txt >/dev/null; cp old/data/same.* new/data/
"$tool" archive create new/data/extra.hed e.txt=bow.txt >/dev/null
printf 'old client' > old/ryn.exe; printf 'new client' > new/ryn.exe
printf 'readme' > old/readme.txt; cp old/readme.txt new/readme.txt
printf 'removed' > old/obsolete.txt
mkdir -p new/docs; printf 'notes' > new/docs/notes.txt
printf '124\r\n' > old/ryn.ver; printf '125\r\n' > new/ryn.ver

expect_exit "publish" 0 -- "$tool" publish old new server 125
[ -f server/125/dl_list.txt ] || fail "no download list"
expected_list=$'data\\extra.dat\r\ndata\\extra.hed\r\ndocs\\notes.txt\r\nryn.exe\r\npatches\\0001.npatch\r\npatches\\0002.npatch\r'
[ "$(cat server/125/dl_list.txt)" = "$expected_list" ] || fail "download list: $(cat -A server/125/dl_list.txt)"
grep -q "obsolete.txt is only in OLD_GAME" stderr || fail "no warning for the removed file: $(cat stderr)"
grep -q "entry gone.txt is only in OLD_GAME" stderr || fail "no warning for the removed entry: $(cat stderr)"
(cd server/125 && tr -d '\r' < dl_list.sha256 | tr '\\' '/' | sha256sum --quiet -c -) || fail "checksums"
"$tool" npatch list server/125/patches/0001.npatch | grep $'\t' | cut -f1 > p1.txt
"$tool" npatch list server/125/patches/0002.npatch | grep $'\t' | cut -f1 > p2.txt
[ "$(cat p1.txt p2.txt | sort | tr '\n' ' ')" = "bow.txt new.txt sword.txt " ] || fail "package entries: $(cat p1.txt p2.txt)"
[ ! -e server/.125.partial ] || fail "temporary folder left"

cp -r old game
expect "install --dry-run" 0 'copy data\extra.dat
copy data\extra.hed
copy docs\notes.txt
copy ryn.exe
apply patches\0001.npatch
apply patches\0002.npatch
write ryn.ver: 125
version 125: 4 files to copy, 2 packages to apply; dry run, nothing written' "" -- "$tool" install --dry-run game server/125
diff -r old game >/dev/null || fail "the dry run wrote to the game folder"
expect "install" 0 "version 125 installed: 4 files copied, 2 packages applied" "" -- "$tool" install game server/125
[ "$(cat game/ryn.ver)" = $'125\r' ] || fail "ryn.ver after install: $(cat -A game/ryn.ver)"
[ ! -e game/patches ] || fail "the staging folder stayed"
expect "install twice" 1 "" "game/ryn.ver says 125: version 125 installs on a client at 124; the launcher would ask for 126" -- \
  "$tool" install game server/125
describe game > game.txt
describe new > new.txt
cmp -s game.txt new.txt || fail "installed copy differs from NEW_GAME: $(diff game.txt new.txt)"
expect_exit "verify a sound folder" 0 -- "$tool" verify game --against server/125
[ "$(cat stdout)" = "4 archive pairs, 8 entries, 4 published files, 3 package entries: no damage found" ] ||
  fail "verify: $(cat stdout)"
# A client that never got the version does not pass: the packages' entries are compared.
expect_exit "verify a client without the version" 1 -- "$tool" verify old --against server/125
grep -qF 'data\ryn.hed: sword.txt: differs from the version'"'"'s package' stdout || fail "old client: $(cat stdout)"
grep -qF 'data\xls\table.hed: bow.txt: differs' stdout || fail "old client: $(cat stdout)"
grep -qF 'data\xls\table.hed: new.txt: not in the game folder'"'"'s archive' stdout || fail "old client: $(cat stdout)"
# The version folder itself against its own lists, every package read to its end.
expect "verify the version folder" 0 "6 listed files, 2 packages with 3 entries: no damage found" "" -- \
  "$tool" verify server/125
cp -r server/125 cut
truncate -s -1 cut/patches/0002.npatch
expect_exit "verify a truncated upload" 1 -- "$tool" verify cut
grep -qF 'patches\0002.npatch: differs from its checksum in dl_list.sha256' stdout || fail "cut: $(cat stdout)"
grep -q '^patches\\0002.npatch: .*0002.npatch: ' stdout || fail "cut package not read through: $(cat stdout)"

cp -r new same; printf '126\r\n' > same/ryn.ver
expect_exit "equal folders" 0 -- "$tool" publish new same server 126
[ "$(cat stdout)" = "OLD_GAME and NEW_GAME read the same: nothing written" ] || fail "equal: $(cat stdout)"
[ ! -e server/126 ] || fail "a folder for no change"
expect_exit "existing version folder" 1 -- "$tool" publish old new server 125
# A file the launcher would take for a patch is never copied into the game folder.
cp -r same stray
printf 'x' > stray/data/stray.cab
expect_exit "a file the update cannot install" 1 -- "$tool" publish new stray server 126
grep -qF 'A file the update cannot install: data\stray.cab' stderr || fail "stray patch file: $(cat stderr)"
[ ! -e server/126 ] && [ ! -e server/.126.partial ] || fail "a folder for a refused version"
expect_exit "usage" 2 -- "$tool" publish old new server zero

# verify: a damaged packed entry, a truncated data file, a changed published file.
cp -r game damaged
printf 'changed' > damaged/ryn.exe
# A packed entry whose bytes no longer unpack.
head -c 20000 /dev/zero | tr '\0' 'p' > packable.txt
"$tool" archive create damaged/data/packed.hed --pack p.txt=packable.txt >/dev/null
"$tool" archive list damaged/data/packed.hed | grep -q packed || fail "the entry was not stored packed"
printf '\xff\xff\xff\xff\xff\xff\xff\xff' | dd of=damaged/data/packed.dat bs=1 seek=0 conv=notrunc status=none
truncate -s 1000 damaged/data/ryn.dat
expect_exit "verify a damaged folder" 1 -- "$tool" verify damaged --against server/125
grep -q '^data\\ryn.hed: ' stdout || fail "truncated pair not named: $(cat stdout)"
grep -q '^data\\packed.hed: p.txt: ' stdout || fail "damaged entry not named: $(cat stdout)"
grep -q '4 damaged$' stdout || fail "verify summary: $(cat stdout)"
grep -q '^ryn.exe: differs from the published file' stdout || fail "changed file not named: $(cat stdout)"
expect_exit "verify without a checksum list" 1 -- "$tool" verify game --against server
expect_exit "verify usage" 2 -- "$tool" verify game --with server/125

# Ctrl-C while the version folder is written: the partial folder goes, nothing is published.
# A sparse gigabyte takes long enough to copy and checksum to be caught in the act.
cp -r same big; printf '127\r\n' > big/ryn.ver; printf '126\r\n' > same/ryn.ver
truncate -s 1G big/huge.bin
mkdir -p busy
"$tool" publish same big busy 127 >stdout 2>stderr &
publisher=$!
for _ in $(seq 1000); do [ -e busy/.127.partial ] && break; sleep 0.01; done
[ -e busy/.127.partial ] || fail "no partial folder seen"
kill -INT "$publisher"
wait "$publisher"
code=$?
[ "$code" = 130 ] || fail "interrupted publish: exit $code; $(cat stderr)"
grep -q '^Interrupted: busy/.127.partial removed, nothing published.$' stderr || fail "interrupted: $(cat stderr)"
[ ! -e busy/.127.partial ] && [ ! -e busy/127 ] || fail "left behind: $(ls -A busy)"
rm -rf big busy

finish "all publish and verify checks passed"
