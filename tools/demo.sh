#!/bin/bash
# Sets up the machine, builds the installer and runs it under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
source tools/host.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j "$jobs" --target Install
echo "demo: built $(file -b build/bin/Install.exe | cut -d, -f1): build/bin/Install.exe"

run_dir=build
if ! lumora_host_runs_32bit; then
  echo "demo: this kernel cannot execute 32-bit programs; running the 64-bit build of the same sources"
  cmake -S . -B build-demo -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build build-demo -j "$jobs" --target Install
  run_dir=build-demo
fi

"$run_dir/wine-run" --start
trap '"$run_dir/wine-run" --stop' EXIT
set +e
"$run_dir/wine-run" "$run_dir/bin/Install.exe"
rc=$?
set -e
echo "demo: Install.exe exited with $rc"
exit $rc
