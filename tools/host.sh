# Sourced by the top-level scripts: facts about this host.
#
# The test build and the demo run the 32-bit (i686) build, the one we ship,
# in a 64-bit Wine prefix as on 64-bit Windows. Only the i386 Wine loader is a
# 32-bit Linux program: where the kernel executes it, it runs directly;
# where it does not, it runs through qemu-i386 (fetched by
# tools/wine/qemu-fetch), registered in a binfmt_misc table of a private
# user and mount namespace (tools/wine/in-namespace). tools/wine/route makes
# the choice; LUMORA_WINE_ROUTE=native|qemu overrides it.

# The toolchain of the build that tests and the demo run.
lumora_run_toolchain() {
  echo cmake/mingw-i686.cmake
}

# Works out (once per run) how 32-bit Wine programs run here, exports it in
# LUMORA_WINE_ROUTE for every runner started below, and says which it is.
lumora_wine_route() {
  local here route why
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  route=${LUMORA_WINE_ROUTE:-}
  if [ -n "$route" ]; then
    why="chosen by LUMORA_WINE_ROUTE"
  else
    route=$("$here/wine/route")
    if [ "$route" = native ]; then why="the kernel runs 32-bit programs"; else why="the kernel runs no 32-bit programs"; fi
  fi
  [ "$route" = qemu ] && route="qemu $("$here/wine/qemu-fetch")"
  export LUMORA_WINE_ROUTE=$route
  case $route in
    native) echo "wine: $why; the i686 build runs directly under Wine (64-bit prefix)" ;;
    "qemu "*) echo "wine: $why; the i686 build runs under Wine (64-bit prefix) with its i386 loader through $("${route#qemu }" --version | head -n 1), registered in the binfmt_misc of a private namespace" ;;
  esac
}
