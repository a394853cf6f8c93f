# What the shell tests of ryn_patch_tool share; sourced after "set -uo pipefail".
# Makes a scratch folder, the current folder until the test ends, and counts failures.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# expect NAME EXIT_CODE EXPECTED_STDOUT EXPECTED_STDERR -- COMMAND...
expect() {
  local name=$1 code=$2 out=$3 err=$4
  shift 5
  "$@" >stdout 2>stderr
  local got=$?
  if [ "$got" != "$code" ] || [ "$(cat stdout)" != "$out" ] || [ "$(cat stderr)" != "$err" ]; then
    fail "$name: exit $got (expected $code)"
    echo "  stdout: $(cat stdout)"
    echo "  stderr: $(cat stderr)"
  fi
}

# expect_exit NAME EXIT_CODE -- COMMAND...: the exit code only; the output stays in stdout
# and stderr for further checks.
expect_exit() {
  local name=$1 code=$2
  shift 3
  "$@" >stdout 2>stderr
  local got=$?
  [ "$got" = "$code" ] || fail "$name: exit $got (expected $code); stdout: $(cat stdout); stderr: $(cat stderr)"
}

# Little-endian integers as raw bytes, for files written by hand.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }

# finish SUMMARY: the count of failures and a failing exit, or the summary.
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "$1"
  exit 0
}
