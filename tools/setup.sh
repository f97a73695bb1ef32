#!/bin/bash
# Installs what building, testing and the demo need on Debian 12 (as root).
# Quick when everything is already there: apt is not touched then.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev python3 git
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev
  wine wine32:i386 wine64 xvfb xauth xdotool x11-apps imagemagick fonts-noto-cjk locales
  googletest osslsigncode openssl zip unzip curl bc
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js may come from elsewhere with its own npm; Debian's only when absent.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Test peers from the npm registry, pinned by the lock files beside them.
here=$(cd "$(dirname "$0")" && pwd)
for dir in "$here"/*/; do
  if [ -f "$dir/package-lock.json" ] && [ ! -d "$dir/node_modules" ]; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
