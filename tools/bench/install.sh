#!/bin/bash
# Whole-installation figures of Install.exe under Wine (a benchmark, not a
# test: it prints figures):
#   - the installation of a 200 MB package driven as a user would, from the
#     pointer click on the install button to the installed client's window,
#     beside the floors of the same package in the same rounds (download:
#     winhttp_floor and moniker_floor; extraction: Info-ZIP unzip) and as a
#     ratio to their sum;
#   - the peak working set of Install.exe while it installs a 500 MB package;
#   - start-up time to the visible window and the size of Install.exe
#     (tools/bench/startup.sh), and the size of the product build's
#     Install.exe (build/bin/Install.exe) when it is built.
# Medians over the rounds with [min..max]; ratios between medians of the same
# run. The installations use the end-to-end harness (tests/e2e/harness.py) in
# a Wine state of their own and hold the machine-wide lock of the fixed ports
# the test build talks to.
#
# Figures are only meaningful at native speed: on a host that runs 32-bit code
# only through emulation, pass the x86_64 test build of the same sources.
#
# usage: tools/bench/install.sh [BUILD_DIR [ROUNDS_200 [ROUNDS_500 [STARTUP_RUNS]]]]
#        BUILD_DIR: a test build (default build-test) with the targets Install,
#        uidriver, sample_client, winhttp_floor and moniker_floor
#        LUMORA_BENCH_INSTALL_EXE=PATH measures that Install.exe (built for the
#        same local servers, an older revision say) instead of the build's own
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build-test}" && pwd)
rounds200=${2:-5}
rounds500=${3:-3}
startup_runs=${4:-5}
for f in bin/Install.exe bin/uidriver.exe bin/winhttp_floor.exe bin/moniker_floor.exe \
  client/www/tarnwick/update/51/zip_packge/KAVOEM_PACKGE.zip wine-run; do
  [ -e "$build/$f" ] || { echo "install.sh: no $build/$f: build Install, uidriver, sample_client," \
    "winhttp_floor and moniker_floor in $build first" >&2; exit 1; }
done

case $(objdump -f "$build/bin/Install.exe" 2>/dev/null | sed -n 's/.*file format //p') in
  pei-x86-64) echo "figures: the x86_64 test build of the same sources under 64-bit Wine ($build)" ;;
  pei-i386) echo "figures: the i686 test build (the shipped architecture) under 32-bit Wine ($build)" ;;
  *) echo "figures: an unknown build ($build)" ;;
esac
if [ -n "${LUMORA_BENCH_INSTALL_EXE:-}" ]; then echo "Install.exe measured: $LUMORA_BENCH_INSTALL_EXE"; fi
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo "(this host runs 32-bit programs natively)"
else
  echo "(this host runs 32-bit code only emulated, so only a 64-bit build gives figures at native speed)"
fi
echo "medians [min..max]; floors timed as whole runs (Wine start-up included), as bench.sh does"

LUMORA_BUILD_DIR=$build LUMORA_SOURCE_DIR=$PWD python3 tools/bench/install.py "$rounds200" "$rounds500"
bash tools/bench/startup.sh "$build" "$startup_runs"
