#!/bin/bash
# Sets up the machine, builds the installer and runs what it can do so far
# under Wine, against local peers:
#   1. Install.exe (the 32-bit product) is built and checked;
#   2. Install.exe starts and ends under Wine;
#   3. the skinned main window is shown from the embedded skin and captured;
#   4. the update server serves the sample client package; pkgtool fetches the
#      manifest and the package and unpacks it into C:\KAVOEM;
#   5. statreport posts the installer's statistics report to the local HTTPS
#      collector, which decodes it with an independent codec.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
source tools/host.sh
lumora_wine_route
jobs=$(nproc)
say() { printf '\n== %s\n' "$*"; }

say "building the product (i686)"
cmake -S . -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j "$jobs" --target Install
python3 tools/check_product.py build/bin/Install.exe | tail -n 1

# The demo runs this very build (and its tools, built with the same
# toolchain and flags) in a 64-bit prefix, as on 64-bit Windows.
run=build
cmake --build "$run" -j "$jobs" --target Install pkgtool statreport skinpreview sample_client test_pki
wine_run=$run/wine-run
artifacts=$run/artifacts/demo
mkdir -p "$artifacts"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$wine_run" --stop
}
"$wine_run" --start
trap cleanup EXIT
prefix=$("$wine_run" --prefix-path)
display=:$(cat "$run/wine/xvfb-"*.display)

say "running Install.exe"
"$wine_run" "$run/bin/Install.exe"
echo "Install.exe exited with $?"

say "showing the main window from the embedded skin"
"$wine_run" "$run/bin/skinpreview.exe" main.xml </dev/null >/dev/null 2>&1 &
pids+=($!)
sleep 6
DISPLAY=$display import -window root "$artifacts/main-window.png"
kill "${pids[-1]}" 2>/dev/null || true
echo "screenshot: $artifacts/main-window.png"

say "fetching and unpacking the client package from the local update server"
server_out=$artifacts/update-server.out
python3 tools/update_server/server.py "$run/client/www/tarnwick/update/51" --lifetime 120 >"$server_out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q '^PORT ' "$server_out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/^PORT /{print $2; exit}' "$server_out")
base="http://127.0.0.1:$port/tarnwick/update/51"
"$wine_run" "$run/bin/pkgtool.exe" download --no-progress "$base/update.ini" 'C:\users\Public\update.ini'
cat "$prefix/drive_c/users/Public/update.ini"; echo
package=$(awk -F= '/^zip_packge=/{print $2}' "$prefix/drive_c/users/Public/update.ini" | tr -d '\r')
"$wine_run" "$run/bin/pkgtool.exe" download --no-progress "$base/zip_packge/$package" 'C:\users\Public\KAVOEM_PACKGE.zip'
rm -rf "$prefix/drive_c/KAVOEM"
mkdir -p "$prefix/drive_c/KAVOEM"
"$wine_run" "$run/bin/pkgtool.exe" unzip 'C:\users\Public\KAVOEM_PACKGE.zip' 'C:\KAVOEM'
echo "installed files:"
(cd "$prefix/drive_c/KAVOEM" && find . -type f | sort)

say "posting the statistics report to the local HTTPS collector"
collector_out=$artifacts/collector.out
node tools/collector/collector.js --cert "$run/pki/server.pem" --key "$run/pki/server.key" --lifetime 60 \
  >"$collector_out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q '"listening"' "$collector_out" 2>/dev/null && break; sleep 0.1; done
cport=$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())["port"])' "$collector_out")
size=$(stat -c %s "$prefix/drive_c/users/Public/KAVOEM_PACKGE.zip")
"$wine_run" "$run/bin/statreport.exe" --code 9003 --package-size "$size" --download-ms 850 --install-ms 420 \
  --post "https://localhost:$cport"
sleep 0.5
echo "the collector decoded:"
sed -n 2p "$collector_out"

say "the installer's log of today"
find "$prefix/drive_c/users" -path '*kavlmr/logs/*.log' -exec cat {} \; | tr -d '\r' | tail -n 20 | iconv -f GBK -t UTF-8
echo
say "demo finished"
