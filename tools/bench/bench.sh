#!/bin/bash
# Measures the package paths on this machine (not a test; it prints figures):
#   - download of a 200 MiB package over loopback from tools/update_server
#     through the URL moniker path ("pkgtool download") and the WinHTTP path
#     ("pkgtool download --winhttp"), each beside its floor program
#     (moniker_floor: a bare URLDownloadToFileA without a callback;
#     winhttp_floor: the plainest WinHTTP read loop; winhttp_floor --available:
#     the same loop shaped as the installer's must be, asking for the bytes
#     available before each read) and beside curl;
#   - extraction of a 200 MB package of 2,000 files (Info-ZIP "zip -r") with
#     "pkgtool unzip" (UnzipToFolder), beside Info-ZIP unzip;
#   - pkgtool's peak working set, as pkgtool itself reports it
#     (GetProcessMemoryInfo PeakWorkingSetSize, printed by --stats).
# Every program runs ROUNDS times (default 5) with the programs of one
# measurement interleaved in each round; the figures printed are medians, the
# range [min..max] beside them, and ratios are taken between the medians of
# the same run. Windows programs are timed as whole Wine runs, start-up
# included (the "wine start-up" line shows what that costs alone).
#
# Figures are only meaningful at native speed: on a host that runs 32-bit code
# only through emulation, pass the x86_64 test build of the same sources
# (toolchain cmake/mingw-x86_64.cmake, 64-bit Wine); the script says which
# build it measured.
#
# usage: tools/bench/bench.sh BUILD_DIR [ROUNDS [all|download|extract]]
#        (a cross build tree with the targets pkgtool, winhttp_floor, moniker_floor)
set -euo pipefail
build=$(cd "${1:?usage: bench.sh BUILD_DIR [ROUNDS]}" && pwd)
rounds=${2:-5}
parts=${3:-all}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
run=$build/wine-run
pkgtool=$build/bin/pkgtool.exe
wfloor=$build/bin/winhttp_floor.exe
mfloor=$build/bin/moniker_floor.exe
for f in "$run" "$pkgtool" "$wfloor" "$mfloor"; do
  [ -e "$f" ] || { echo "bench: build pkgtool, winhttp_floor and moniker_floor in $build first" >&2; exit 1; }
done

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
stat_of() { sed -n "s/.*$2=\([0-9.]*\).*/\1/p" "$1" | tail -1; }
# timed NAME COMMAND...: runs COMMAND, appends its wall-clock seconds to $work/NAME.t
timed() {
  local name=$1 t0 t1
  shift
  t0=$(now)
  "$@" || true
  t1=$(now)
  echo "$t1 - $t0" | bc -l >>"$work/$name.t"
}
median() { sort -g "$work/$1.t" | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
range() { sort -g "$work/$1.t" | awk 'NR==1 {lo=$1} {hi=$1} END {printf "[%.2f..%.2f]", lo, hi}'; }
ratio() { echo "$(median "$1") / $(median "$2")" | bc -l; }
# peak NAME: the largest peak working set pkgtool reported over the rounds
peak() { sort -n "$work/$1.kb" | tail -1; }
check_ok() { tr -d '\r' <"$2" | grep -qx ok || { echo "bench: $1 failed: $(cat "$2")" >&2; exit 1; }; }

case $(objdump -f "$pkgtool" 2>/dev/null | sed -n 's/.*file format //p') in
  pei-x86-64) build_kind="the x86_64 build of the same sources (cmake/mingw-x86_64.cmake) under 64-bit Wine; the shipped Install.exe is the i686 build" ;;
  pei-i386) build_kind="the i686 build (the shipped architecture) under 32-bit Wine" ;;
  *) build_kind="an unknown build" ;;
esac
echo "figures: $build_kind"
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo "(this host runs 32-bit programs natively too)"
else
  echo "(this host runs 32-bit code only emulated, so only a 64-bit build gives figures at native speed)"
fi
echo "medians of $rounds rounds [min..max]; Windows programs timed as whole Wine runs, start-up included"

"$run" --start >/dev/null 2>&1
for r in $(seq "$rounds"); do
  timed wine "$run" "$pkgtool" >/dev/null 2>&1 || true
done
printf 'wine start-up  %7.2f s %s  (pkgtool with no arguments)\n' "$(median wine)" "$(range wine)"

# --- download --------------------------------------------------------------
if [ "$parts" != extract ]; then
mkdir -p "$work/www/zip_packge"
head -c $((200 * 1024 * 1024)) /dev/urandom >"$work/www/zip_packge/big.zip"
python3 "$root/tools/update_server/server.py" "$work/www" --lifetime 1800 >"$work/server.out" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/server.out" ] && break; sleep 0.1; done
port=$(awk '{print $2}' "$work/server.out")
url="http://127.0.0.1:$port/tarnwick/update/51/zip_packge/big.zip"
size=$(stat -c %s "$work/www/zip_packge/big.zip")
target=$work/got.bin
check_file() {
  cmp -s "$target" "$work/www/zip_packge/big.zip" || { echo "bench: $1 download differs" >&2; exit 1; }
  rm -f "$target"
}

for r in $(seq "$rounds"); do
  timed curl curl --noproxy '*' -sS -o "$target" "$url"
  check_file curl
  timed moniker_floor "$run" "$mfloor" "$url" "$(winpath "$target")" >"$work/out" 2>"$work/err"
  check_ok moniker_floor "$work/out"; check_file moniker_floor
  timed moniker "$run" "$pkgtool" download --stats "$url" "$(winpath "$target")" >"$work/out" 2>"$work/err"
  check_ok moniker "$work/out"; check_file moniker
  stat_of "$work/err" peak_working_set_kb >>"$work/moniker.kb"
  timed winhttp_floor "$run" "$wfloor" "$url" "$(winpath "$target")" >"$work/out" 2>"$work/err"
  check_ok winhttp_floor "$work/out"; check_file winhttp_floor
  timed winhttp_available "$run" "$wfloor" --available "$url" "$(winpath "$target")" >"$work/out" 2>"$work/err"
  check_ok winhttp_available "$work/out"; check_file winhttp_available
  timed winhttp "$run" "$pkgtool" download --winhttp --stats "$url" "$(winpath "$target")" >"$work/out" 2>"$work/err"
  check_ok winhttp "$work/out"; check_file winhttp
  stat_of "$work/err" peak_working_set_kb >>"$work/winhttp.kb"
done
rm -f "$work/www/zip_packge/big.zip"

mb=$(echo "$size / 1048576" | bc -l)
line() { printf '  %-14s %7.2f s %-13s %7.1f MB/s' "$1" "$(median "$2")" "$(range "$2")" "$(echo "$mb / $(median "$2")" | bc -l)"; }
printf 'download %d bytes over loopback\n' "$size"
line curl curl; echo
line "moniker floor" moniker_floor; echo
line moniker moniker
printf '  time ratio to moniker floor %.3f  peak working set %s KiB\n' "$(ratio moniker moniker_floor)" "$(peak moniker)"
line "winhttp floor" winhttp_floor; echo
line "  as available" winhttp_available
printf '  time ratio to winhttp floor %.3f\n' "$(ratio winhttp_available winhttp_floor)"
line winhttp winhttp
printf '  time ratio to winhttp floor %.3f, to as available %.3f  peak working set %s KiB\n' \
  "$(ratio winhttp winhttp_floor)" "$(ratio winhttp winhttp_available)" "$(peak winhttp)"
fi
[ "$parts" = download ] && exit 0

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
rm -rf "$work/tree"
zip_size=$(stat -c %s "$work/pkg.zip")
run_unzip() { unzip -q -o "$work/pkg.zip" -d "$work/unzip_out"; }
run_pkgtool() {
  "$run" "$pkgtool" unzip --stats "$(winpath "$work/pkg.zip")" "$(winpath "$work/pkgtool_out")" >"$work/out" 2>"$work/err"
}
for r in $(seq "$rounds"); do
  rm -rf "$work/unzip_out" "$work/pkgtool_out"
  mkdir -p "$work/unzip_out" "$work/pkgtool_out"
  # Alternate the order so that neither always runs while the other's
  # writes are still being flushed.
  if [ $((r % 2)) = 1 ]; then
    timed unzip run_unzip; timed pkgtool run_pkgtool
  else
    timed pkgtool run_pkgtool; timed unzip run_unzip
  fi
  check_ok "pkgtool unzip" "$work/out"
  stat_of "$work/err" peak_working_set_kb >>"$work/pkgtool.kb"
  diff -r -q "$work/unzip_out" "$work/pkgtool_out" >/dev/null || { echo "bench: extracted trees differ" >&2; exit 1; }
done

printf 'extract %d files, %d bytes unpacked, %d bytes packed\n' 2000 $((2000 * 102400)) "$zip_size"
printf '  %-14s %7.2f s %s\n' unzip "$(median unzip)" "$(range unzip)"
printf '  %-14s %7.2f s %-13s time ratio to unzip %.3f  peak working set %s KiB\n' pkgtool "$(median pkgtool)" \
  "$(range pkgtool)" "$(ratio pkgtool unzip)" "$(peak pkgtool)"
echo "(peak working set: the largest PeakWorkingSetSize pkgtool --stats reported over the rounds)"
