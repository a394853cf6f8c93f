#!/usr/bin/env bash
# ryn_patch_tool's npatch and cab commands: create, list, exit codes and reader messages.
# Usage: patch_tool_test.sh PATH/TO/ryn_patch_tool TEST_DATA_DIR
set -uo pipefail
tool=$(realpath "$1")
data=$(realpath "$2")
source "$(dirname "$0")/../support/tool_test.sh"

printf 'A,B\r\n' > strtable.csv
: > empty.txt
printf 'x' > 'eq=ual.txt'
listing=$(printf 'data\\xls\\table.hed\nstrtable.csv\t5\t%s\nempty.txt\t0\t%s\nk.bin\t1\t%s' \
  0374613d4f81d3de7a5496de0b895ec75178c233aca77329867993f4cf81f09f \
  e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 \
  2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881)

for group in npatch cab; do
  expect "$group create" 0 "" "" -- "$tool" $group create "p.$group" 'data\xls\table.hed' \
    strtable.csv=strtable.csv empty.txt=empty.txt k.bin=eq=ual.txt
  expect "$group list" 0 "$listing" "" -- "$tool" $group list "p.$group"
  expect "$group list missing" 1 "" "$([ $group = npatch ] && echo 'Could not open patch package' ||
    echo 'Could not read legacy .cab patch'): missing: No such file or directory." -- "$tool" $group list missing
  expect "$group list without file" 2 "" "usage: ryn_patch_tool $group create OUT.$group ARCHIVE_PATH NAME=FILE ...
       ryn_patch_tool $group list FILE.$group" -- "$tool" $group list
  expect "$group create from missing file" 1 "" "Could not read nothing.txt: No such file or directory." -- \
    "$tool" $group create "q.$group" t.hed a.txt=nothing.txt
  expect "$group unknown command" 2 "" "unknown $group command \"extract\"
usage: ryn_patch_tool $group create OUT.$group ARCHIVE_PATH NAME=FILE ...
       ryn_patch_tool $group list FILE.$group" -- "$tool" $group extract
done

expect "npatch without entries" 0 "" "" -- "$tool" npatch create none.npatch 'a.hed'
expect "npatch list without entries" 0 "a.hed" "" -- "$tool" npatch list none.npatch
expect "npatch of another kind" 1 "" "p.cab: Unsupported patch package." -- "$tool" npatch list p.cab
expect "npatch cut short" 1 "" "cut.npatch: Patch package ended unexpectedly." -- \
  bash -c "head -c -1 p.npatch > cut.npatch && '$tool' npatch list cut.npatch"
expect "npatch list of the fixed vector" 0 "$(printf 'data\\xls\\table.hed\nstrtable.csv\t5\t%s\nempty.txt\t0\t%s' \
  0374613d4f81d3de7a5496de0b895ec75178c233aca77329867993f4cf81f09f \
  e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855)" "" -- "$tool" npatch list "$data/patch/fixed.npatch"
expect "cab list of the openssl vector" 0 "$(printf 'x.hed\nstrtable.csv\t3\t%s' \
  b5d4045c3f466fa91fe2cc6abe79232a1a57cdf104f7a26e716e0a1e2789df78)" "" -- \
  "$tool" cab list "$data/patch/legacy_example.cab"
expect "cab with bad padding" 1 "" "$data/patch/legacy_pad0.cab: Legacy .cab padding is invalid (portable CFB128)." -- \
  "$tool" cab list "$data/patch/legacy_pad0.cab"
# Listing decrypts beside the patch and leaves nothing there, whether it succeeds or fails.
cp "$data/patch/legacy_pad0.cab" bad.cab
expect "cab list leaves no plaintext" 1 "" "no plaintext left" -- \
  bash -c "'$tool' cab list p.cab >/dev/null && '$tool' cab list bad.cab 2>/dev/null;
           code=\$?; ls *.plaintext >/dev/null 2>&1 || echo 'no plaintext left' >&2; exit \$code"
expect "cab without files" 1 "" "none.cab: A legacy .cab patch needs at least one file." -- "$tool" cab create none.cab a.hed
expect "argument without =" 2 "" "expected NAME=FILE: strtable.csv
usage: ryn_patch_tool npatch create OUT.npatch ARCHIVE_PATH NAME=FILE ...
       ryn_patch_tool npatch list FILE.npatch" -- "$tool" npatch create r.npatch a.hed strtable.csv

finish "all patch tool checks passed"
