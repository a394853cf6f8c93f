#!/usr/bin/env bash
# Makes the legacy .cab vectors of the patch tests with the openssl command-line tool,
# independently of the project's own writer: PBKDF2-HMAC-SHA1 via "openssl kdf" and
# AES-256-CFB128 via "openssl enc". The outputs are committed; run this only to remake them.
# Usage: tests/data/patch/make_vector.sh   (writes beside itself)
set -euo pipefail
cd "$(dirname "$0")"

password='Qm7rT2vXk9LpW4sNd8HyB3cF6gJz1aEu'

unhex() { python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(sys.argv[1]))' "$1"; }

# make NAME SALT_HEX PLAINTEXT_HEX: NAME.cab = salt + AES-256-CFB128(plaintext), no padding
# added (every plaintext below carries its own).
make() {
  local name=$1 salt=$2 plain=$3
  local material key iv
  material=$(openssl kdf -keylen 48 -kdfopt digest:SHA1 -kdfopt "pass:$password" \
    -kdfopt "hexsalt:$salt" -kdfopt iter:50000 PBKDF2 | tr -d ':\n' | tr 'A-F' 'a-f')
  key=${material:0:64}
  iv=${material:64:32}
  {
    unhex "$salt"
    unhex "$plain" | openssl enc -aes-256-cfb -nopad -K "$key" -iv "$iv"
  } > "$name.cab"
}

# The 47-byte graph: a string "x.hed", a string "strtable.csv" followed by a reference to
# object 5, and a byte array with id 5 holding "ABC"; one byte of padding.
example='06010000000578 2e686564'
example+='06020000000c 7374727461626c652e637376'
example+='0905000000'
example+='0f0500000003000000024142 43'
example=${example// /}

make legacy_example 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f "${example}01"
# A sixteen-byte plaintext followed by a whole block of padding.
make legacy_pad16 f0e1d2c3b4a5968778695a4b3c2d1e0f00112233445566778899aabbccddeeff \
  "30313233343536373839616263646566$(printf '10%.0s' {1..16})"
# Only padding: a 48-byte file that decrypts to nothing.
make legacy_only_padding 5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a \
  "$(printf '10%.0s' {1..16})"
# Invalid padding: seventeen bytes of 0x11, a last byte 0, and a last byte 3 after "02 03".
make legacy_pad17 0101010101010101010101010101010101010101010101010101010101010101 \
  "414243444546474849404b4c4d4e4f$(printf '11%.0s' {1..17})"
make legacy_pad0 0202020202020202020202020202020202020202020202020202020202020202 \
  "3031323334353637383961626364ff00"
make legacy_pad_mismatch 0303030303030303030303030303030303030303030303030303030303030303 \
  "30313233343536373839616263020303"
