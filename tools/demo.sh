#!/bin/bash
# Sets up the machine, builds the installer and runs one installation the way
# a person would see it, under Wine and Xvfb, against local peers:
#   1. Install.exe (the 32-bit product) is built and checked;
#   2. a demo build of the same sources, whose update server and statistics
#      service are 127.0.0.1:18651 and localhost:18652, is built with the UI
#      driver and the signed sample client package;
#   3. the local update server and the local HTTPS collector start, the real
#      Install.exe starts, the wizard is clicked through (screenshots of page
#      0, of page 1 with progress and of the started client), and a summary
#      of the installation is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
source tools/host.sh
lumora_wine_route
jobs=$(nproc)
say() { printf '\n== %s\n' "$*"; }

say "building the product (i686)"
cmake --no-warn-unused-cli -S . -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j "$jobs" --target Install
python3 tools/check_product.py build/bin/Install.exe | tail -n 1

say "building the demo installer (local update server and statistics service)"
cmake --no-warn-unused-cli -S . -B build-demo -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(lumora_run_toolchain)" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DLUMORA_UPDATE_HOST=127.0.0.1:18651 -DLUMORA_STAT_HOST=localhost:18652 >/dev/null
cmake --build build-demo -j "$jobs" --target Install uidriver sample_client test_pki

say "installing the client with Install.exe"
LUMORA_BUILD_DIR=$PWD/build-demo LUMORA_SOURCE_DIR=$PWD python3 tools/demo_install.py

say "the installer's log of today (last lines)"
find build-demo/demo/wine -path '*kavlmr/logs/*.log' -exec cat {} \; | tr -d '\r' | tail -n 12 | iconv -f GBK -t UTF-8
echo
say "demo finished"
