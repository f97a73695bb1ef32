#!/bin/bash
# Sets up the machine, builds everything and runs every test:
#   the product build (i686, build/), the test build run under Wine
#   (build-test/, the same i686 toolchain and flags), the 64-bit build of the
#   same sources (build-64/, compiled only) and the native sanitizer and fuzz
#   build (build-native/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
source tools/host.sh
lumora_wine_route
jobs=$(nproc)

cmake --no-warn-unused-cli -S . -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j "$jobs"

cmake --no-warn-unused-cli -S . -B build-test -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(lumora_run_toolchain)" -DCMAKE_BUILD_TYPE=Release \
  -DLUMORA_PRODUCT_DIR="$PWD/build/bin" -DLUMORA_UPDATE_HOST=127.0.0.1:18651 -DLUMORA_STAT_HOST=localhost:18652 >/dev/null
cmake --build build-test -j "$jobs"

# The 64-bit build keeps compiling; its programs are not run.
cmake --no-warn-unused-cli -S . -B build-64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DLUMORA_UPDATE_HOST=127.0.0.1:18651 -DLUMORA_STAT_HOST=localhost:18652 >/dev/null
cmake --build build-64 -j "$jobs"

cmake --no-warn-unused-cli -S . -B build-native -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-native -j "$jobs"

status=0
(cd build-native && ctest -j "$jobs" --output-on-failure) || status=1
(cd build-test && ctest -j "$jobs" --output-on-failure) || status=1
exit $status
