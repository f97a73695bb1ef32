# Cross toolchain for hosts that cannot execute 32-bit code (and so cannot run
# 32-bit Wine): the same sources as 64-bit Windows executables, for running
# the tests under 64-bit Wine. The product itself is always built for i686.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LUMORA_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
