#!/usr/bin/env bash
# Downloads through Debian's nginx over TLS on loopback, for files of 64 MiB and 512 MiB:
# the launcher's DownloadToFile under Wine against curl fetching the same file from the same
# nginx (goal: a ratio of at least 0.8), and against a bare WinHttpReadData loop in the same
# Wine (the platform's own limit), with the launcher's peak memory (goal: flat, under
# 64 MiB, whatever the file size).
#   tests/bench/download_bench.sh BUILD_WIN_DIR
# Uses scripts/wine-exec (RYN_WINEPREFIX chooses the prefix, which is made to trust the
# bench's own certificate authority). RYN_BENCH_PORT: nginx's port (default 47803).
# Each of the three is run three times per size, in turn; the median counts.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
# One display for every Wine run, so that Wine's server stays up between them.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
build=$(realpath "$1")
port="${RYN_BENCH_PORT:-47803}"
work=$(mktemp -d)
server="$here/tools/https_server/nginx-server"
cleanup() {
  "$server" stop "$work/nginx" || true
  rm -rf "$work"
}
trap cleanup EXIT

# nginx started as root serves files as an unprivileged user.
chmod 755 "$work"
mkdir -p "$work/root/1"
"$here/tools/https_server/make-certificates" "$work/certificates" >/dev/null
"$server" start "$work/nginx" "$here/tools/https_server/patch_server.conf" \
  PORT="$port" CERTIFICATES="$work/certificates" ROOT="$work/root" >/dev/null
wine_path() { echo "Z:${1//\//\\}"; }
"$here/scripts/wine-exec" "$build/bin/ryn_trust_root_ca.exe" "$(wine_path "$work/certificates/ca.der")" >/dev/null

rate() { sed -n 's/.*MiB\/s=\([0-9.]*\).*/\1/p' <<<"$1"; }
peak() { sed -n 's/.*peak_private_MiB=\([0-9.]*\).*/\1/p' <<<"$1"; }
seconds() { sed -n 's/.* seconds=\([0-9.]*\).*/\1/p' <<<"$1"; }
check() { sed -n 's/.*check_seconds=\([0-9.]*\).*/\1/p' <<<"$1"; }
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
for size in 64 512; do
  file="$work/root/1/file-$size.bin"
  head -c "${size}M" /dev/urandom > "$file"
  chmod 644 "$file"
  url="https://localhost:$port/ryn/1/file-$size.bin"
  curl_rates=() launcher_rates=() bare_rates=() launcher_peaks=() bare_peaks=() check_shares=()
  for run in 1 2 3; do
    rate_bytes=$(curl -s --cacert "$work/certificates/ca.crt" -o "$work/curl-$size.bin" -w '%{speed_download}' "$url")
    curl_rates+=("$(awk -v r="$rate_bytes" 'BEGIN { printf "%.1f", r / 1048576 }')")
    launcher=$("$here/scripts/wine-exec" "$build/bin/ryn_download_bench.exe" "$url" "$(wine_path "$work/launcher-$size.bin")")
    bare=$("$here/scripts/wine-exec" "$build/bin/ryn_download_bench.exe" --bare "$url" "$(wine_path "$work/bare-$size.bin")")
    for copy in curl launcher bare; do
      cmp -s "$file" "$work/$copy-$size.bin" || { echo "$copy: the downloaded file differs"; exit 1; }
    done
    launcher_rates+=("$(rate "$launcher")") bare_rates+=("$(rate "$bare")")
    launcher_peaks+=("$(peak "$launcher")") bare_peaks+=("$(peak "$bare")")
    check_shares+=("$(awk -v c="$(check "$launcher")" -v d="$(seconds "$launcher")" 'BEGIN { printf "%.2f", c / d }')")
    echo "   run $run: curl ${curl_rates[-1]} MiB/s; DownloadToFile: $launcher; bare loop: $bare"
  done
  awk -v size="$size" -v l="$(median "${launcher_rates[@]}")" -v b="$(median "${bare_rates[@]}")" \
      -v c="$(median "${curl_rates[@]}")" -v lp="$(printf '%s\n' "${launcher_peaks[@]}" | sort -g | tail -n 1)" \
      -v bp="$(printf '%s\n' "${bare_peaks[@]}" | sort -g | tail -n 1)" 'BEGIN {
    printf "%s MiB over TLS (medians): DownloadToFile %.1f MiB/s, bare WinHttpReadData %.1f MiB/s, curl %.1f MiB/s; ", size, l, b, c
    printf "ratio to curl %.2f, ratio to the bare loop %.2f; peak private memory %.1f MiB (bare %.1f MiB)\n", l / c, l / b, lp, bp
  }'
  echo "   checksum check of the downloaded file (median): $(median "${check_shares[@]}") of the download's own time"
  rm -f "$file" "$work"/*-"$size".bin
done
echo "   nginx answered:"
sed 's/^/     /' "$work/nginx/access.log"
