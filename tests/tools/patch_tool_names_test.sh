#!/usr/bin/env bash
# ryn_patch_tool with Korean and Thai folder and file names, in the C locale, where the
# standard library cannot convert such names by itself: a version published, verified and
# applied and installed round-trips them exactly; a name that is not UTF-8 text is refused, named.
# Usage: patch_tool_names_test.sh PATH/TO/ryn_patch_tool
set -uo pipefail
tool=$(realpath "$1")
source "$(dirname "$0")/../support/tool_test.sh"
export LC_ALL=C LANG=C

old='클라이언트 100'; new='ไคลเอนต์ 101'; server='서버 เซิร์ฟเวอร์'
printf 'old sword' > a.txt; printf 'new sword' > b.txt; printf 'notice' > c.txt
mkdir -p "$old/데이터"
"$tool" archive create "$old/데이터/ตาราง.hed" '아이템.txt=a.txt' >/dev/null || fail "archive create"
printf '100\r\n' > "$old/ryn.ver"
cp -r "$old" "$new"; printf '101\r\n' > "$new/ryn.ver"
"$tool" archive replace "$new/데이터/ตาราง.hed" '아이템.txt=b.txt' 'ใหม่.txt=c.txt' >/dev/null || fail "archive replace"
mkdir -p "$new/문서"; cp c.txt "$new/문서/공지 ข่าว.txt"

expect "publish" 0 '데이터\ตาราง.hed: 2 entries
문서\공지 ข่าว.txt
version 101: 1 file, 1 package with 2 entries' "" -- "$tool" publish "$old" "$new" "$server" 101
[ "$(cat "$server/101/dl_list.txt")" = $'문서\\공지 ข่าว.txt\r\npatches\\0001.npatch\r' ] ||
  fail "download list: $(cat -A "$server/101/dl_list.txt")"
expect "verify the new client" 0 "1 archive pair, 2 entries, 1 published file, 2 package entries: no damage found" "" -- \
  "$tool" verify "$new" --against "$server/101"

cp -r "$old" try
expect "apply" 0 '0001.npatch -> 데이터\ตาราง.hed: 1 replaced, 1 added
1 patch applied' "" -- "$tool" apply try "$server/101/patches"
for name in 아이템.txt ใหม่.txt; do
  "$tool" archive extract try/데이터/ตาราง.hed "$name" out.txt >/dev/null || fail "extract $name"
  "$tool" archive extract "$new/데이터/ตาราง.hed" "$name" want.txt >/dev/null || fail "extract $name from NEW"
  cmp -s out.txt want.txt || fail "$name differs after apply"
done

cp -r "$old" "설치 ติดตั้ง"
expect "install" 0 "version 101 installed: 1 file copied, 1 package applied" "" -- \
  "$tool" install "설치 ติดตั้ง" "$server/101"
expect "verify the installed copy" 0 "1 archive pair, 2 entries, 1 published file, 2 package entries: no damage found" "" -- \
  "$tool" verify "설치 ติดตั้ง" --against "$server/101"
cmp -s "설치 ติดตั้ง/문서/공지 ข่าว.txt" c.txt || fail "the plain file was not installed"

# A name that no version can carry is named, with the bytes that are not text escaped.
cp -r "$new" odd; printf 'x' > "odd/$(printf 'caf\xe9.txt')"; printf '101\r\n' > odd/ryn.ver
expect "a name that is not UTF-8" 1 "" 'A file name that is not UTF-8 text, which a version cannot carry: odd/caf\xe9.txt; rename the file' -- \
  "$tool" publish "$old" odd other 101
[ ! -e other/101 ] || fail "a version folder for a refused publish"

finish "Korean and Thai names round-trip"
