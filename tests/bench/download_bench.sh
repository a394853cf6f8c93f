#!/usr/bin/env bash
# DownloadToFile under Wine against curl, both from the demo patch server on loopback, for
# files of 64 MiB and 512 MiB: throughput ratio (goal: at least 0.8) and the launcher's peak
# memory (goal: flat, under 64 MiB, whatever the file size).
#   tests/bench/download_bench.sh BUILD_WIN_DIR
# Uses scripts/wine-exec (RYN_WINEPREFIX chooses the prefix).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1")
work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/root/1"
/usr/bin/python3 "$here/tools/demo_server/demo_patch_server.py" --root "$work/root" --port 0 \
  --log "$work/server.log" --ready "$work/ready" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/ready" ] && break; sleep 0.1; done
port=$(cat "$work/ready")

for size in 64 512; do
  head -c "${size}M" /dev/urandom > "$work/root/1/file-$size.bin"
  url="http://127.0.0.1:$port/ryn/1/file-$size.bin"
  curl_rate=$(curl -s -o "$work/curl-$size.bin" -w '%{speed_download}' "$url")
  line=$("$here/scripts/wine-exec" "$build/bin/ryn_download_bench.exe" "$url" "Z:${work//\//\\}\\wine-$size.bin")
  cmp -s "$work/root/1/file-$size.bin" "$work/wine-$size.bin" || { echo "downloaded file differs"; exit 1; }
  launcher_rate=$(sed -n 's/.*MiB\/s=\([0-9.]*\).*/\1/p' <<<"$line")
  curl_mib=$(awk -v r="$curl_rate" 'BEGIN { printf "%.1f", r / 1048576 }')
  ratio=$(awk -v a="$launcher_rate" -v b="$curl_mib" 'BEGIN { printf "%.2f", a / b }')
  echo "$size MiB: DownloadToFile $launcher_rate MiB/s, curl $curl_mib MiB/s, ratio $ratio; $line"
  rm -f "$work/root/1/file-$size.bin" "$work/curl-$size.bin" "$work/wine-$size.bin"
done
