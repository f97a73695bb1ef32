#!/bin/bash
# Measures the package paths once on this machine (not a test):
#   - download of a 200 MB package over loopback from tools/update_server,
#     through the URL moniker path ("pkgtool download") and the WinHTTP path
#     ("pkgtool download --winhttp"), each as a throughput ratio to curl in
#     the same run;
#   - extraction of a 200 MB package of 2,000 files (Info-ZIP "zip -r") with
#     "pkgtool unzip", as a time ratio to Info-ZIP unzip in the same run;
#   - pkgtool's peak working set for each, as pkgtool itself reports it
#     (GetProcessMemoryInfo PeakWorkingSetSize, printed by --stats).
# pkgtool times are wall-clock times of the whole Wine run, start-up included.
#
# usage: tools/bench/bench.sh BUILD_DIR     (a cross build tree with pkgtool)
set -euo pipefail
build=$(cd "${1:?usage: bench.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
run=$build/wine-run
pkgtool=$build/bin/pkgtool.exe
[ -x "$run" ] && [ -f "$pkgtool" ] || { echo "bench: build pkgtool in $build first" >&2; exit 1; }

work=$(mktemp -d "$build/bench.XXXXXX")
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  "$run" --stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }
now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }
stat_of() { sed -n "s/.*$2=\([0-9.]*\).*/\1/p" "$1" | tail -1; }

"$run" --start >/dev/null 2>&1

# --- download --------------------------------------------------------------
mkdir -p "$work/www/zip_packge"
head -c $((200 * 1024 * 1024)) /dev/urandom >"$work/www/zip_packge/big.zip"
python3 "$root/tools/update_server/server.py" "$work/www" --lifetime 900 >"$work/server.out" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/server.out" ] && break; sleep 0.1; done
port=$(awk '{print $2}' "$work/server.out")
url="http://127.0.0.1:$port/tarnwick/update/51/zip_packge/big.zip"
size=$(stat -c %s "$work/www/zip_packge/big.zip")

t0=$(now); curl --noproxy '*' -sS -o "$work/curl.bin" "$url"; t1=$(now)
curl_s=$(elapsed "$t0" "$t1")
t0=$(now); "$run" "$pkgtool" download --stats "$url" "$(winpath "$work/moniker.bin")" >"$work/moniker.out" 2>"$work/moniker.err"; t1=$(now)
moniker_s=$(elapsed "$t0" "$t1")
t0=$(now); "$run" "$pkgtool" download --winhttp --stats "$url" "$(winpath "$work/winhttp.bin")" >"$work/winhttp.out" 2>"$work/winhttp.err"; t1=$(now)
winhttp_s=$(elapsed "$t0" "$t1")
for f in moniker winhttp; do
  tr -d '\r' <"$work/$f.out" | grep -qx ok || { echo "bench: $f download failed: $(cat "$work/$f.out")" >&2; exit 1; }
  cmp -s "$work/$f.bin" "$work/www/zip_packge/big.zip" || { echo "bench: $f download differs" >&2; exit 1; }
done
rm -f "$work"/*.bin "$work/www/zip_packge/big.zip"

mb=$(echo "$size / 1048576" | bc -l)
printf 'download %d bytes over loopback\n' "$size"
printf '  curl     %7.2f s  %8.1f MB/s\n' "$curl_s" "$(echo "$mb / $curl_s" | bc -l)"
printf '  moniker  %7.2f s  %8.1f MB/s  ratio to curl %.3f  peak working set %s KiB\n' "$moniker_s" \
  "$(echo "$mb / $moniker_s" | bc -l)" "$(echo "$curl_s / $moniker_s" | bc -l)" "$(stat_of "$work/moniker.err" peak_working_set_kb)"
printf '  winhttp  %7.2f s  %8.1f MB/s  ratio to curl %.3f  peak working set %s KiB\n' "$winhttp_s" \
  "$(echo "$mb / $winhttp_s" | bc -l)" "$(echo "$curl_s / $winhttp_s" | bc -l)" "$(stat_of "$work/winhttp.err" peak_working_set_kb)"

# --- extraction ------------------------------------------------------------
# 2,000 files of 100 KiB in 20 folders: half random, half text-like.
python3 - "$work/tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
words = [b"lumora", b"quote", b"stock", b"advisory", b"chart", b"index", b"\r\n"]
for d in range(20):
    folder = os.path.join(root, "dir%02d" % d)
    os.makedirs(folder)
    for i in range(100):
        with open(os.path.join(folder, "file%03d.dat" % i), "wb") as f:
            if i % 2:
                f.write(os.urandom(102400))
            else:
                f.write(b" ".join(rng.choice(words) for _ in range(20000))[:102400])
PY
(cd "$work/tree" && zip -q -r "$work/pkg.zip" .)
zip_size=$(stat -c %s "$work/pkg.zip")
mkdir -p "$work/unzip_out" "$work/pkgtool_out"
t0=$(now); unzip -q -o "$work/pkg.zip" -d "$work/unzip_out"; t1=$(now)
unzip_s=$(elapsed "$t0" "$t1")
t0=$(now); "$run" "$pkgtool" unzip --stats "$(winpath "$work/pkg.zip")" "$(winpath "$work/pkgtool_out")" >"$work/unzip.out" 2>"$work/unzip.err"; t1=$(now)
pkgtool_s=$(elapsed "$t0" "$t1")
tr -d '\r' <"$work/unzip.out" | grep -qx ok || { echo "bench: pkgtool unzip failed: $(cat "$work/unzip.out")" >&2; exit 1; }
diff -r -q "$work/unzip_out" "$work/pkgtool_out" >/dev/null || { echo "bench: extracted trees differ" >&2; exit 1; }

printf 'extract %d files, %d bytes unpacked, %d bytes packed\n' 2000 $((2000 * 102400)) "$zip_size"
printf '  unzip    %7.2f s\n' "$unzip_s"
printf '  pkgtool  %7.2f s  time ratio to unzip %.3f  peak working set %s KiB\n' "$pkgtool_s" \
  "$(echo "$pkgtool_s / $unzip_s" | bc -l)" "$(stat_of "$work/unzip.err" peak_working_set_kb)"
