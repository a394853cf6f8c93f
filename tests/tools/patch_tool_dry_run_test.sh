#!/usr/bin/env bash
# ryn_patch_tool apply --dry-run against a real apply on a copy of the same client: the dry
# run reports, per patch and entry, what the real run then does (replaced entries with old
# and new size and digest, new entries, the same warnings), and changes no byte; where the
# real run fails, the dry run fails with the same message.
# Usage: patch_tool_dry_run_test.sh PATH/TO/ryn_patch_tool
set -uo pipefail
tool=$(realpath "$1")
source "$(dirname "$0")/../support/tool_test.sh"
snapshot() { (cd "$1" && find . -type d | sort && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }
size() { stat -c %s "$1"; }
digest() { sha256sum < "$1" | cut -c1-16; }

# Contents: the old items repeat, so that --pack stores them packed.
{ yes 'item,price,weight' || true; } | head -c 5000 > items_v1
printf 'item,price\r\nsword,12\r\n' > items_v2
printf 'strings v1' > strtable_v1
printf 'first new' > n1
printf 'second new, longer' > n2
printf 'other letters' > n3
printf 'char v1' > c1
printf 'char v2!' > c2
: > e1

mkdir -p client/data/xls patches failing
"$tool" archive create client/data/xls/table.hed --pack items.txt=items_v1 strtable.csv=strtable_v1 || exit 1
"$tool" archive create client/data/char.hed char.txt=c1 || exit 1
"$tool" archive list client/data/xls/table.hed | grep -q 'items.txt.*packed' || fail "items.txt is not packed"
"$tool" npatch create patches/0001.npatch 'data\xls\table.hed' items.txt=items_v2 new.txt=n1 || exit 1
"$tool" cab create patches/0002.cab 'data\xls\table.hed' new.txt=n2 NEW.txt=n3 || exit 1
"$tool" npatch create patches/0003.npatch 'data/char.hed' char.txt=c2 extra.txt=e1 || exit 1
printf 'notes' > patches/notes.txt

expected_out="0001.npatch -> data\\xls\\table.hed: 1 replaced, 1 added
  replaced items.txt: $(size items_v1) -> $(size items_v2) bytes, sha256 $(digest items_v1) -> $(digest items_v2)
  added new.txt: $(size n1) bytes, sha256 $(digest n1)
0002.cab -> data\\xls\\table.hed: 1 replaced, 1 added
  replaced new.txt: $(size n1) -> $(size n2) bytes, sha256 $(digest n1) -> $(digest n2)
  added NEW.txt: $(size n3) bytes, sha256 $(digest n3)
0003.npatch -> data/char.hed: 1 replaced, 1 added
  replaced char.txt: $(size c1) -> $(size c2) bytes, sha256 $(digest c1) -> $(digest c2)
  added extra.txt: 0 bytes, sha256 $(digest e1)
3 patches would be applied; dry run, nothing written"
expected_err='warning: skipped notes.txt: not a patch (the launcher applies only files ending in ".npatch" or ".cab")
warning: 0002.cab adds "NEW.txt" to data\xls\table.hed, which holds "new.txt": the names differ only in letter case, and the launcher compares names exactly, so the game keeps reading "new.txt"'

cp -a client dry
cp -a client real
before=$(snapshot dry; snapshot patches)
"$tool" apply --dry-run dry patches > dry.out 2> dry.err
code=$?
[ "$code" = 0 ] || fail "dry run exit $code: $(cat dry.err)"
[ "$(cat dry.out)" = "$expected_out" ] || fail "dry run printed:
$(cat dry.out)
expected:
$expected_out"
[ "$(cat dry.err)" = "$expected_err" ] || fail "dry run warned: $(cat dry.err)"
[ "$(snapshot dry; snapshot patches)" = "$before" ] || fail "the dry run changed files"

"$tool" apply real patches > real.out 2> real.err
code=$?
[ "$code" = 0 ] || fail "apply exit $code: $(cat real.err)"
# The same analysis: the summary lines without the entries, and the same warnings.
[ "$(cat real.out)" = "$(grep -v '^  ' dry.out | sed '$d'; echo '3 patches applied')" ] ||
  fail "apply printed: $(cat real.out)"
cmp -s real.err dry.err || fail "apply warned: $(cat real.err)"
# What the dry run announced is what the archives now hold.
for pair in xls/table.hed:items.txt:items_v2 xls/table.hed:strtable.csv:strtable_v1 xls/table.hed:new.txt:n2 \
  xls/table.hed:NEW.txt:n3 char.hed:char.txt:c2 char.hed:extra.txt:e1; do
  IFS=: read -r archive name content <<<"$pair"
  "$tool" archive extract "real/data/$archive" "$name" got || { fail "extract $name"; continue; }
  cmp -s got "$content" || fail "$name holds $(cat got)"
done

# Where the real run fails, the dry run fails with the same message and writes nothing;
# the real run leaves the patches before the failing one applied, as the launcher does.
cp patches/0001.npatch failing/
"$tool" npatch create failing/0002.npatch 'data\missing.hed' a.txt=n1 || exit 1
head -c 48 /dev/zero > failing/0003.cab
for case in missing-archive corrupt-cab; do
  rm -rf dry real && cp -a client dry && cp -a client real
  [ $case = corrupt-cab ] && mv failing/0002.npatch failing-0002.npatch
  before=$(snapshot dry; snapshot failing)
  "$tool" apply --dry-run dry failing > dry.out 2> dry.err
  dry_code=$?
  [ "$(snapshot dry; snapshot failing)" = "$before" ] || fail "$case: the dry run changed files"
  "$tool" apply real failing > real.out 2> real.err
  real_code=$?
  [ "$dry_code" = 1 ] && [ "$real_code" = 1 ] || fail "$case: exit $dry_code and $real_code"
  if [ $case = missing-archive ]; then
    message="0002.npatch: Could not open .hed/.dat pair: real/data/missing.hed: No such file or directory."
  else
    message="0003.cab: Legacy .cab padding is invalid (portable CFB128).
Patch: failing/0003.cab
Launcher 2.1.6"
  fi
  [ "$(cat real.err)" = "$message" ] || fail "$case: apply said: $(cat real.err)"
  [ "$(sed 's/^\(0002.npatch: .*pair: \)dry/\1real/' dry.err)" = "$message" ] || fail "$case: dry run said: $(cat dry.err)"
  "$tool" archive extract real/data/xls/table.hed items.txt got && cmp -s got items_v2 ||
    fail "$case: the patch before the failing one was not applied"
done

finish "dry run and apply agree"
