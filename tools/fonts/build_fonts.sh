#!/usr/bin/env bash
# Builds the launcher's five TrueType fonts (resources 201 to 205) into OUT:
#   Quicksand-Regular.ttf   from Debian's fonts-quicksand
#   Nunito-Regular.ttf, Rubik-Regular.ttf, Rubik-Medium.ttf, Rubik-Bold.ttf
#                           from the npm registry's Fontsource packages (Latin subset,
#                           WOFF converted back to TrueType with fontTools)
# The npm packages are cached in OUT/npm. Usage: build_fonts.sh OUT
set -euo pipefail
out=$(realpath -m "$1")
here=$(cd "$(dirname "$0")" && pwd)
rubik_version=5.3.0
nunito_version=5.3.0
mkdir -p "$out/npm"

fetch() {  # package version folder
  local folder="$out/npm/$3"
  if [ ! -f "$folder/package.json" ]; then
    rm -rf "$folder" "$out/npm/tmp"
    mkdir -p "$out/npm/tmp"
    (cd "$out/npm/tmp" && npm pack --silent "$1@$2" >/dev/null)
    mkdir -p "$folder"
    tar xzf "$out"/npm/tmp/*.tgz -C "$folder" --strip-components=1
    rm -rf "$out/npm/tmp"
  fi
}

fetch @fontsource/rubik "$rubik_version" rubik
fetch @fontsource/nunito "$nunito_version" nunito

cp /usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf "$out/Quicksand-Regular.ttf"
/usr/bin/python3 "$here/woff_to_ttf.py" "$out/npm/nunito/files/nunito-latin-400-normal.woff" "$out/Nunito-Regular.ttf"
/usr/bin/python3 "$here/woff_to_ttf.py" "$out/npm/rubik/files/rubik-latin-400-normal.woff" "$out/Rubik-Regular.ttf"
/usr/bin/python3 "$here/woff_to_ttf.py" "$out/npm/rubik/files/rubik-latin-500-normal.woff" "$out/Rubik-Medium.ttf"
/usr/bin/python3 "$here/woff_to_ttf.py" "$out/npm/rubik/files/rubik-latin-700-normal.woff" "$out/Rubik-Bold.ttf"
