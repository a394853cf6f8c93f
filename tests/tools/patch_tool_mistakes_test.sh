#!/usr/bin/env bash
# ryn_patch_tool against the mistakes publishers make: every row runs one command in a
# prepared folder and checks its exit code, the first lines of its standard error (or the
# whole of it), its standard output, and, where the command refuses, that no file in the
# folder was written, added or removed.
# Usage: patch_tool_mistakes_test.sh PATH/TO/ryn_patch_tool
set -uo pipefail
tool=$(realpath "$1")
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
work="$top/work"
results="$top/results"
mkdir -p "$work" "$results"
cd "$work"
failures=0

snapshot() { (cd "$work" && find . -type d | sort && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }

# row NAME EXIT_CODE STDOUT STDERR_HEAD WRITES -- COMMAND...
#   STDOUT is the exact standard output, or "*" for any; STDERR_HEAD the exact first lines
#   of standard error ("" for none at all); WRITES is "none" when the folder must stay as
#   it was, "any" otherwise.
row() {
  local name=$1 code=$2 out=$3 err=$4 writes=$5
  shift 6
  local before
  before=$(snapshot)
  "$@" >"$results/stdout" 2>"$results/stderr"
  local got=$? lines
  lines=$(printf '%s\n' "$err" | wc -l)
  [ -z "$err" ] && lines=0
  local problem=""
  [ "$got" = "$code" ] || problem="exit $got, expected $code"
  [ "$out" = "*" ] || [ "$(cat "$results/stdout")" = "$out" ] || problem="$problem; stdout differs"
  if [ "$lines" -eq 0 ]; then
    [ ! -s "$results/stderr" ] || problem="$problem; stderr not empty"
  else
    [ "$(head -n "$lines" "$results/stderr")" = "$err" ] || problem="$problem; stderr differs"
  fi
  if [ "$writes" = none ] && [ "$(snapshot)" != "$before" ]; then
    problem="$problem; the folder changed: $(diff <(echo "$before") <(snapshot) | head -5)"
  fi
  if [ -n "$problem" ]; then
    echo "FAIL $name: $problem"
    echo "  stdout: $(cat "$results/stdout")"
    echo "  stderr: $(cat "$results/stderr")"
    failures=$((failures + 1))
  fi
}

printf 'old items' > v1.txt
printf 'new items' > v2.txt
mkdir -p game/data/xls p server/2/patches mixed u
"$tool" archive create game/data/xls/table.hed items.txt=v1.txt strtable.csv=v1.txt || exit 1
touch mixed/003.CAB mixed/004.NPATCH mixed/001.patch mixed/README.txt
printf 'x' > server/2/dl_list.txt

apply_usage="usage: ryn_patch_tool apply [--dry-run] GAME_FOLDER PATCH_FOLDER"
npatch_usage="usage: ryn_patch_tool npatch create OUT.npatch ARCHIVE_PATH NAME=FILE ...
       ryn_patch_tool npatch list FILE.npatch"
cab_usage="usage: ryn_patch_tool cab create OUT.cab ARCHIVE_PATH NAME=FILE ...
       ryn_patch_tool cab list FILE.cab"
archive_usage="usage: ryn_patch_tool archive list ARCHIVE.hed
       ryn_patch_tool archive extract ARCHIVE.hed NAME OUT
       ryn_patch_tool archive create ARCHIVE.hed [--pack] [--force] NAME=FILE ...
       ryn_patch_tool archive replace ARCHIVE.hed NAME=FILE ...
       ryn_patch_tool archive compact ARCHIVE.hed"
not_patch='(the launcher applies only files ending in ".npatch" or ".cab")'
no_patch='the launcher applies the files ending in ".npatch" or ".cab" directly in the patch folder.'
relative='the archive path must be relative to the game folder (like data\xls\table.hed)'

# --- A name in other letters than the archive's: applied, but with a warning.
row "create with a name in other letters" 0 "" "" any -- \
  "$tool" npatch create p/001.npatch 'data\xls\table.hed' Items.txt=v2.txt
row "apply warns about the letter case" 0 '001.npatch -> data\xls\table.hed: 0 replaced, 1 added
1 patch applied' 'warning: 001.npatch adds "Items.txt" to data\xls\table.hed, which holds "items.txt": the names differ only in letter case, and the launcher compares names exactly, so the game keeps reading "items.txt"' any -- \
  "$tool" apply game p

# --- Patch folders that hold no patch.
row "mistyped patch folder" 1 "" "Patch folder not found: nopatches" none -- "$tool" apply game nopatches
row "version folder instead of its patches" 1 "" "warning: skipped dl_list.txt: not a patch $not_patch
warning: skipped the folder patches: the launcher does not look into folders
No patch in server/2: $no_patch
This looks like a version folder; its patches are in server/2/patches." none -- "$tool" apply game server/2
row "arguments swapped" 1 "" "warning: skipped the folder data: the launcher does not look into folders
No patch in game: $no_patch
The game folder holds patches: the arguments are GAME_FOLDER PATCH_FOLDER." none -- "$tool" apply p game
row "missing game folder" 1 "" "Game folder not found: nogame" none -- "$tool" apply nogame p
row "only files the launcher skips" 1 "" "warning: skipped 001.patch: not a patch $not_patch
warning: skipped 003.CAB: the launcher applies only files ending in \".npatch\" or \".cab\" written in small letters
warning: skipped 004.NPATCH: the launcher applies only files ending in \".npatch\" or \".cab\" written in small letters
warning: skipped README.txt: not a patch $not_patch
No patch in mixed: $no_patch" none -- "$tool" apply game mixed
mkdir -p numbered dirpatch/002.npatch
"$tool" npatch create numbered/2.npatch 'data\xls\table.hed' strtable.csv=v1.txt || exit 1
"$tool" npatch create numbered/10.npatch 'data\xls\table.hed' strtable.csv=v2.txt || exit 1
row "numbers of unequal width" 0 '10.npatch -> data\xls\table.hed: 1 replaced, 0 added
2.npatch -> data\xls\table.hed: 1 replaced, 0 added
2 patches applied' 'warning: patch numbers of unequal width: the launcher applies patches in the order of their names (10.npatch, 2.npatch), not by number; number them with leading zeros of equal width' any -- \
  "$tool" apply game numbered
cp p/001.npatch dirpatch/
row "a folder named like a patch" 1 '001.npatch -> data\xls\table.hed: 1 replaced, 0 added' "002.npatch: Could not open patch package: dirpatch/002.npatch: Is a directory." any -- \
  "$tool" apply game dirpatch
row "apply with one folder" 2 "" "$apply_usage" none -- "$tool" apply game
row "apply with an unknown option" 2 "" "unknown option \"--dry\"
$apply_usage" none -- "$tool" apply --dry game p

# --- create checks the output file, the archive path and the names.
row "npatch arguments swapped" 2 "" "the output file must end in \".npatch\" (the launcher tells patches apart by that extension, in small letters): data\\xls\\table.hed
$npatch_usage" none -- "$tool" npatch create 'data\xls\table.hed' x.npatch items.txt=v2.txt
for path in '..\x.hed' 'data\..\..\x.hed' 'data/../../x.hed'; do
  row "archive path $path" 2 "" "the archive path must stay inside the game folder (no \"..\"): $path" none -- \
    "$tool" npatch create x.npatch "$path" items.txt=v2.txt
done
for path in '/data/x.hed' '\data\x.hed' 'C:\data\x.hed' 'C:data\x.hed' '\\server\share\x.hed' ''; do
  row "archive path '$path'" 2 "" "$relative: $path" none -- "$tool" npatch create x.npatch "$path" items.txt=v2.txt
  row "cab archive path '$path'" 2 "" "$relative: $path" none -- "$tool" cab create x.cab "$path" items.txt=v2.txt
done
row "archive path of the data file" 2 "" 'the archive path names the data file; name the index file (.hed): data\xls\table.dat' none -- \
  "$tool" npatch create x.npatch 'data\xls\table.dat' items.txt=v2.txt
row "archive path without .hed" 2 "" 'the archive path must name an index file ending in ".hed": data\xls\table' none -- \
  "$tool" cab create x.cab 'data\xls\table' items.txt=v2.txt
row "archive path in capitals" 2 "" 'the archive path must name an index file ending in ".hed": data\TABLE.HED' none -- \
  "$tool" npatch create x.npatch 'data\TABLE.HED' items.txt=v2.txt
row "npatch named .cab" 2 "" "the output file must end in \".npatch\" (the launcher tells patches apart by that extension, in small letters): x/002.cab" none -- \
  "$tool" npatch create x/002.cab 'data\xls\table.hed' items.txt=v2.txt
row "cab named .npatch" 2 "" "the output file must end in \".cab\" (the launcher tells patches apart by that extension, in small letters): 002.npatch" none -- \
  "$tool" cab create 002.npatch 'data\xls\table.hed' items.txt=v2.txt
row "npatch in capitals" 2 "" "the output file must end in \".npatch\" (the launcher tells patches apart by that extension, in small letters): 002.NPATCH" none -- \
  "$tool" npatch create 002.NPATCH 'data\xls\table.hed' items.txt=v2.txt
row "npatch named only .npatch" 2 "*" "the output file must end in \".npatch\" (the launcher tells patches apart by that extension, in small letters): p/.npatch" none -- \
  "$tool" npatch create p/.npatch 'data\xls\table.hed' items.txt=v2.txt
for group in npatch cab; do
  row "$group with an empty name" 2 "" "the entry name before \"=\" is empty: =v2.txt" none -- \
    "$tool" $group create "e.$group" 'data\xls\table.hed' items.txt=v1.txt =v2.txt
done
row "archive create with an empty name" 2 "" "the entry name before \"=\" is empty: =v2.txt" none -- \
  "$tool" archive create new.hed =v2.txt
row "archive replace with an empty name" 2 "" "the entry name before \"=\" is empty: =v2.txt" none -- \
  "$tool" archive replace game/data/xls/table.hed =v2.txt

# --- archive create over an existing pair.
row "create over the game's archive" 1 "" 'game/data/xls/table.hed already exists; "archive replace" changes entries of a pair, "archive create --force" overwrites it.' none -- \
  "$tool" archive create game/data/xls/table.hed a.txt=v1.txt
cp game/data/xls/table.dat lone.dat
row "create over a lone data file" 1 "" 'lone.dat already exists; "archive replace" changes entries of a pair, "archive create --force" overwrites it.' none -- \
  "$tool" archive create lone.hed a.txt=v1.txt
row "create an archive not named .hed" 2 "" 'the archive must be named by its index file, ending in ".hed": new.dat' none -- \
  "$tool" archive create new.dat a.txt=v1.txt
row "create with an unknown option" 2 "" "unknown option \"--packed\"" none -- \
  "$tool" archive create new.hed --packed a.txt=v1.txt
row "create --force overwrites" 0 "" "" any -- "$tool" archive create --force lone.hed a.txt=v2.txt
# The new pair is swapped in through a journal; neither it nor the staged pair stays behind.
[ -z "$(ls lone.hed.* 2>/dev/null)" ] || { echo "FAIL create --force left $(ls lone.hed.*)"; failures=$((failures + 1)); }
row "the overwritten pair holds the new entry" 0 "0	a.txt	0	9	9	stored
# 1 entries; data file 19 bytes: 19 live, 0 dead" "" none -- "$tool" archive list lone.hed

# --- archive compact keeps every entry and drops the bytes that replaced entries left.
"$tool" archive create worn.hed a.txt=v1.txt b.txt=v1.txt >/dev/null && "$tool" archive replace worn.hed a.txt=v2.txt || exit 1
row "compact prints the sizes" 0 "before: 2 entries; data file 43 bytes: 34 live, 9 dead
after: 2 entries; data file 34 bytes: 34 live, 0 dead" "" any -- "$tool" archive compact worn.hed
row "compacted entries read back" 0 "" "" any -- bash -c "'$tool' archive extract worn.hed a.txt a.out && '$tool' archive extract worn.hed b.txt b.out"
[ "$(cat a.out)/$(cat b.out)" = "new items/old items" ] || { echo "FAIL compacted entries"; failures=$((failures + 1)); }
rm -f a.out b.out
row "compact a missing archive" 1 "" "Could not open .hed/.dat pair: missing.hed: No such file or directory." none -- \
  "$tool" archive compact missing.hed

# --- Messages name the file and carry the system's reason; names show as written.
row "cab with a non-ASCII name" 1 "" 'x.cab: The name "épée.txt" cannot be stored in a legacy .cab patch (1 to 260 printable ASCII characters with a "." and without "\" or "/").' none -- \
  "$tool" cab create x.cab 'data\xls\table.hed' 'épée.txt=v2.txt'
row "npatch with a non-ASCII name" 0 "" "" any -- "$tool" npatch create u/001.npatch 'data\xls\table.hed' 'Épée.txt=v2.txt'
row "listed as written" 0 "*" "" none -- "$tool" npatch list u/001.npatch
[ "$(sed -n 2p "$results/stdout" | cut -f1)" = "Épée.txt" ] || { echo "FAIL listed name"; failures=$((failures + 1)); }
"$tool" archive replace game/data/xls/table.hed 'épée.txt=v1.txt' 2>/dev/null || exit 1
row "non-ASCII names are folded for the warning" 0 "*" 'warning: 001.npatch adds "Épée.txt" to data\xls\table.hed, which holds "épée.txt": the names differ only in letter case, and the launcher compares names exactly, so the game keeps reading "épée.txt"' any -- \
  "$tool" apply game u
row "entry not found names the one in other letters" 1 "" 'Archive entry not found: ITEMS.TXT (the archive holds "items.txt", "Items.txt"; names are compared exactly)' none -- \
  "$tool" archive extract game/data/xls/table.hed ITEMS.TXT out.txt
row "replace warns about the letter case" 0 "" 'warning: adding "STRTABLE.CSV", although the archive holds "strtable.csv": the names differ only in letter case, and the launcher compares names exactly' any -- \
  "$tool" archive replace game/data/xls/table.hed STRTABLE.CSV=v2.txt
row "missing archive" 1 "" "Could not open .hed/.dat pair: missing.hed: No such file or directory." none -- \
  "$tool" archive list missing.hed
cp game/data/xls/table.hed halfpair.hed
row "archive without its data file" 1 "" "Could not open .hed/.dat pair: halfpair.dat: No such file or directory." none -- \
  "$tool" archive extract halfpair.hed items.txt out.txt
printf 'short' > broken.hed
cp game/data/xls/table.dat broken.dat
row "damaged archive" 1 "" "broken.hed: Invalid .hed header." none -- "$tool" archive list broken.hed
row "package into a missing folder" 1 "" "Could not create the patch package: nodir/x.npatch: No such file or directory." none -- \
  "$tool" npatch create nodir/x.npatch 'data\xls\table.hed' items.txt=v2.txt
row "legacy patch into a missing folder" 1 "" "Could not write the legacy .cab patch: nodir/x.cab: No such file or directory." none -- \
  "$tool" cab create nodir/x.cab 'data\xls\table.hed' items.txt=v2.txt
row "archive into a missing folder" 1 "" "Could not create .hed/.dat pair: nodir/x.hed: No such file or directory." none -- \
  "$tool" archive create nodir/x.hed items.txt=v2.txt
row "missing content file" 1 "" "Could not read missing.txt: No such file or directory." none -- \
  "$tool" npatch create x.npatch 'data\xls\table.hed' items.txt=missing.txt
row "missing package" 1 "" "Could not open patch package: missing.npatch: No such file or directory." none -- \
  "$tool" npatch list missing.npatch
row "package of another kind" 1 "" "v1.txt: Unsupported patch package." none -- "$tool" npatch list v1.txt
row "extract into a missing folder" 1 "" "Could not write nodir/out.txt: No such file or directory." none -- \
  "$tool" archive extract game/data/xls/table.hed items.txt nodir/out.txt
row "codec input missing" 1 "" "Could not read missing.bin: No such file or directory." none -- \
  "$tool" codec pack missing.bin out.bin

# --- Entries above the launcher's 16 MiB limit for its configuration entries, in a folder of
# their own, so that the other rows do not hash them again and again.
mkdir -p "$top/large/game/data/xls" "$top/large/big"
cp game/data/xls/table.* "$top/large/game/data/xls/"
cd "$top/large"
head -c $((17 * 1024 * 1024)) /dev/urandom > big.bin
{ yes 'RYN packed pattern 0123456789' || true; } | head -c $((17 * 1024 * 1024 + 3)) > text.bin
row "package with a 17 MiB entry" 0 "" "" any -- "$tool" npatch create big/001.npatch 'data\xls\table.hed' big.bin=big.bin
row "applied" 0 '001.npatch -> data\xls\table.hed: 0 replaced, 1 added
1 patch applied' "" any -- "$tool" apply game big
row "and extracted" 0 "" "" any -- "$tool" archive extract game/data/xls/table.hed big.bin big.out
cmp -s big.bin big.out || { echo "FAIL the extracted 17 MiB entry differs"; failures=$((failures + 1)); }
row "packed 17 MiB entry" 0 "" "" any -- "$tool" archive create packed.hed --pack small.txt="$work/v1.txt" text.bin=text.bin
row "list marks entries above 16 MiB" 0 "*" "" none -- "$tool" archive list packed.hed
[ "$(grep -v '^#' "$results/stdout" | cut -f2,5-7)" = "$(printf 'small.txt\t9\tstored\ntext.bin\t%d\tpacked\tover-16MiB' $((17 * 1024 * 1024 + 3)))" ] ||
  { echo "FAIL archive list: $(cat "$results/stdout")"; failures=$((failures + 1)); }
row "packed entry extracted" 0 "" "" any -- "$tool" archive extract packed.hed text.bin text.out
cmp -s text.bin text.out || { echo "FAIL the extracted packed entry differs"; failures=$((failures + 1)); }
# An entry that fails half-way leaves the earlier output as it was: the unpacked size of the
# packed entry (item header 1, third word) one byte larger than its stream fills.
printf '\x04\x00\x10\x01' | dd of=packed.hed bs=1 seek=32 conv=notrunc status=none
cd "$top"
row "damaged entry keeps the old output" 1 "" "large/packed.dat: Could not unpack archive entry." none -- \
  "$tool" archive extract large/packed.hed text.bin work/v1.txt
cd "$top/large"
cd "$work"
rm -rf "$top/large"

# --- Help, version and unknown words.
row "--help" 0 "*" "" none -- "$tool" --help
head -n 1 "$results/stdout" | grep -qx 'usage: ryn_patch_tool GROUP COMMAND ...' || { echo "FAIL --help"; failures=$((failures + 1)); }
for group in archive codec npatch cab apply; do
  row "$group --help" 0 "*" "" none -- "$tool" $group --help
  grep -q "ryn_patch_tool $group" "$results/stdout" || { echo "FAIL $group --help"; failures=$((failures + 1)); }
done
row "--version" 0 "*" "" none -- "$tool" --version
grep -Eqx 'ryn_patch_tool [0-9]+\.[0-9]+\.[0-9]+' "$results/stdout" || { echo "FAIL --version: $(cat "$results/stdout")"; failures=$((failures + 1)); }
row "no arguments" 2 "" "usage: ryn_patch_tool GROUP COMMAND ..." none -- "$tool"
row "unknown group" 2 "" "unknown command group \"patch\"
usage: ryn_patch_tool GROUP COMMAND ..." none -- "$tool" patch create
row "unknown archive command" 2 "" "unknown archive command \"add\"
$archive_usage" none -- "$tool" archive add x.hed
row "unknown npatch command" 2 "" "unknown npatch command \"show\"
$npatch_usage" none -- "$tool" npatch show x.npatch
row "unknown cab command" 2 "" "unknown cab command \"show\"
$cab_usage" none -- "$tool" cab show x.cab
row "unknown codec command" 2 "" "unknown codec command \"zip\"" none -- "$tool" codec zip a b

# --- publish: folders in the wrong roles, versions out of order, archive pairs cut in half.
# Every refusal leaves the server folder as it was: nothing a server would serve.
mkdir -p rel/c100 rel/s
"$tool" archive create rel/c100/table.hed a.txt=v1.txt >/dev/null || exit 1
printf '100\r\n' > rel/c100/ryn.ver
cp -r rel/c100 rel/c101; printf '101\r\n' > rel/c101/ryn.ver
"$tool" archive replace rel/c101/table.hed a.txt=v2.txt >/dev/null || exit 1
cp -r rel/c101 rel/c102; printf '102\r\n' > rel/c102/ryn.ver; printf 'news' > rel/c102/news.txt
cp -r rel/c101 rel/noversion; rm rel/noversion/ryn.ver
cp -r rel/c102 rel/lonehed; rm rel/lonehed/table.dat
cp -r rel/c102 rel/lonedat; "$tool" archive create rel/lonedat/extra.hed e.txt=v1.txt >/dev/null; rm rel/lonedat/extra.hed
publish_usage="usage: ryn_patch_tool publish OLD_GAME NEW_GAME SERVER_DIR VERSION"
row "publish: VERSION not a number" 2 "" "VERSION must be a number from 1 to 2147483646, not \"v101\"
$publish_usage" none -- "$tool" publish rel/c100 rel/c101 rel/s v101
row "publish: VERSION too large" 2 "" "VERSION must be a number from 1 to 2147483646, not \"2147483647\"
$publish_usage" none -- "$tool" publish rel/c100 rel/c101 rel/s 2147483647
row "publish: OLD and NEW swapped" 1 "" "OLD_GAME's ryn.ver says 101 and NEW_GAME's 100, but VERSION is 101: OLD_GAME and NEW_GAME seem swapped: ryn_patch_tool publish rel/c100 rel/c101 rel/s 101" none -- \
  "$tool" publish rel/c101 rel/c100 rel/s 101
row "publish: a version that skips one" 1 "" "OLD_GAME's ryn.ver says 100 and NEW_GAME's 101, but VERSION is 105: the version from OLD_GAME to NEW_GAME is 101: ryn_patch_tool publish rel/c100 rel/c101 rel/s 101" none -- \
  "$tool" publish rel/c100 rel/c101 rel/s 105
row "publish: two versions apart" 1 "" "OLD_GAME's ryn.ver says 100 and NEW_GAME's 102, but VERSION is 102: the launcher installs one version after another, so OLD_GAME must be at 101 and NEW_GAME at 102" none -- \
  "$tool" publish rel/c100 rel/c102 rel/s 102
row "publish: a client without ryn.ver" 1 "" "NEW_GAME has no ryn.ver (rel/noversion/ryn.ver): a client folder holds the version it is at there, as the launcher writes it; give the folder of a client, or write its version number into its ryn.ver" none -- \
  "$tool" publish rel/c100 rel/noversion rel/s 101
row "publish: the same folder twice" 1 "" "OLD_GAME and NEW_GAME are the same folder: rel/c101" none -- \
  "$tool" publish rel/c101 rel/c101/ rel/s 101
row "publish: SERVER_DIR inside NEW_GAME" 1 "" "SERVER_DIR rel/c101/server is inside NEW_GAME rel/c101: the next version would carry the server folder; keep it apart from the client folders" none -- \
  "$tool" publish rel/c100 rel/c101 rel/c101/server 101
row "publish: a lone index in NEW_GAME" 1 "" "NEW_GAME holds table.hed without the other half of its archive pair (.hed with .dat): the launcher cannot open the archive; add the missing half" none -- \
  "$tool" publish rel/c101 rel/lonehed rel/s 102
row "publish: a lone data file in NEW_GAME" 1 "" "NEW_GAME holds extra.dat without the other half of its archive pair (.hed with .dat): the launcher cannot open the archive; add the missing half" none -- \
  "$tool" publish rel/c101 rel/lonedat rel/s 102
row "verify: a lone index is damage" 1 "table.hed: the other half of its archive pair (.hed with .dat) is missing
0 archive pairs, 0 entries: 1 damaged" "" none -- "$tool" verify rel/lonehed
cp -r rel/c101 rel/junk101; printf 'junk' > rel/junk101/table.hed
row "publish: a damaged archive in NEW_GAME" 1 "" "rel/junk101/table.hed: Invalid .hed header." none -- \
  "$tool" publish rel/c100 rel/junk101 rel/s 101
row "publish 101" 0 "*" "" any -- "$tool" publish rel/c100 rel/c101 rel/s 101
row "publish: arguments rotated" 1 "" "rel/s holds a dl_list.txt: it looks like a server folder, not a client folder; the arguments are OLD_GAME NEW_GAME SERVER_DIR VERSION" none -- \
  "$tool" publish rel/s rel/c100 rel/c101 101
row "publish: a gap after the server's latest" 1 "" "SERVER_DIR's latest version is 101 and VERSION is 103: the launcher asks for one version after another, so 102 is the next one, made from a client at 101" none -- \
  bash -c "cp -r rel/c102 rel/c103 && printf 103 > rel/c103/ryn.ver && \"$tool\" publish rel/c102 rel/c103 rel/s 103; code=\$?; rm -rf rel/c103; exit \$code"
printf 'x' > rel/afile
row "publish: a SERVER_DIR that cannot be written" 1 "" "Cannot write the version folder: rel/afile/.102.partial: Not a directory." none -- \
  "$tool" publish rel/c101 rel/c102 rel/afile 102
cp -r rel/c101 rel/case102; printf '102\r\n' > rel/case102/ryn.ver
printf 'readme' > rel/c101/readme.txt; printf 'new readme' > rel/case102/README.TXT
"$tool" archive create --force rel/case102/table.hed A.txt=v2.txt >/dev/null || exit 1
row "publish warns about names in other letters" 0 "*" "warning: table.hed: entry A.txt is a.txt in OLD_GAME: the names differ only in letter case, and the launcher compares names exactly, so the client keeps both entries
warning: table.hed: entry a.txt is only in OLD_GAME; a patch cannot remove it
warning: readme.txt is README.TXT in NEW_GAME: the names differ only in letter case; on Windows the update writes the new content under the old name" any -- \
  "$tool" publish rel/c101 rel/case102 rel/s2 102

# --- archive replace of a name the archive does not hold adds an entry: said, with the near miss.
"$tool" archive create typo.hed items.txt=v1.txt drops.txt=v1.txt >/dev/null || exit 1
row "replace a misspelt name" 0 "" 'warning: "itmes.txt" is not in the archive: adding it as a new entry; the archive holds "items.txt"' any -- \
  "$tool" archive replace typo.hed itmes.txt=v2.txt
row "replace a new name" 0 "" 'warning: "weapons.txt" is not in the archive: adding it as a new entry' any -- \
  "$tool" archive replace typo.hed weapons.txt=v2.txt
row "replace an existing name" 0 "" "" any -- "$tool" archive replace typo.hed drops.txt=v2.txt

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all publisher mistake checks passed"
