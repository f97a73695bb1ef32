# Sourced by the top-level scripts: facts about this host.

# 32-bit Wine needs a kernel that executes 32-bit programs. Where it cannot,
# the tests and the demo run a 64-bit build of the same sources under 64-bit
# Wine; the product (build/bin/Install.exe) is always the 32-bit build.
lumora_host_runs_32bit() {
  /usr/lib/wine/wine --version >/dev/null 2>&1
}

lumora_run_toolchain() {
  if lumora_host_runs_32bit; then echo cmake/mingw-i686.cmake; else echo cmake/mingw-x86_64.cmake; fi
}
