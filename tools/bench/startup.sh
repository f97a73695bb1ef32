#!/bin/bash
# Start-up time of the installer's window under Wine: the median over several
# runs of the time from starting Install.exe to its main window being visible
# on the X display (warm wineserver: one run first that is not counted), and
# the size of Install.exe. A benchmark, not a test: it prints figures.
#
#   bash tools/bench/startup.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR is a configured test build (default build-test) whose
# bin/Install.exe (or LUMORA_BENCH_INSTALL_EXE) is measured; it runs in a Wine state of its own
# (BUILD_DIR/bench-wine) so it never disturbs a test run of that tree.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build-test}" && pwd)
runs=${2:-9}
exe=${LUMORA_BENCH_INSTALL_EXE:-$build/bin/Install.exe}
[ -f "$exe" ] || { echo "no $exe: build the Install target first" >&2; exit 1; }

export LUMORA_WINE_STATE=$build/bench-wine LUMORA_BUILD_DIR=$build
run=$PWD/tools/wine/wine-run
work=$(mktemp -d "$build/bench-wine.XXXXXX")
cp "$exe" "$work/Install.exe"
# Nothing of the installer may reach the local update server or collector
# that a test run may be using.
exec 8>/tmp/lumora-install-ports.lock
flock 8
"$run" --start >/dev/null
display=:$(cat "$LUMORA_WINE_STATE/xvfb-${LUMORA_WINE_PREFIX:-win64}.display")
cleanup() {
  "$run" --stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# Milliseconds from start to a visible window named like the installer's.
one_run() {
  local start end pid
  start=$(date +%s%N)
  (cd "$work" && exec setsid "$run" Install.exe >/dev/null 2>&1) &
  pid=$!
  until DISPLAY=$display xdotool search --onlyvisible --name 'Lumora安装程序' >/dev/null 2>&1; do
    sleep 0.005
    if [ $(( ($(date +%s%N) - start) / 1000000 )) -gt 60000 ]; then echo "no window within 60 s" >&2; break; fi
  done
  end=$(date +%s%N)
  kill -- -"$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The installer's single-instance mutex goes with its process.
  for _ in $(seq 100); do
    DISPLAY=$display xdotool search --name 'Lumora安装程序' >/dev/null 2>&1 || break
    sleep 0.05
  done
  echo $(( (end - start) / 1000000 ))
}

one_run >/dev/null  # warms the wineserver and the prefix
times=()
for _ in $(seq "$runs"); do times+=("$(one_run)"); done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(echo "$sorted" | sed -n "$(( (runs + 1) / 2 ))p")
echo "Install.exe start to visible main window under Wine (warm server), $runs runs:"
echo "  each (ms): ${times[*]}"
echo "  median:    $median ms"
echo "Install.exe size: $(stat -c %s "$exe") bytes ($exe)"
if [ -f build/bin/Install.exe ]; then
  echo "product Install.exe size: $(stat -c %s build/bin/Install.exe) bytes (build/bin/Install.exe, i686 Release)"
fi
