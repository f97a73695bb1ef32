# Settings of the cross build for 32-bit Windows 7 and later.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 _WIN32_IE=0x0800 NOMINMAX STRICT)
# Narrow literals are code page 936 bytes, the ANSI code page the product runs in.
add_compile_options(-finput-charset=UTF-8 -fexec-charset=GBK -Wall -Wextra -Wno-unused-parameter -Wno-cast-function-type)
# Nothing but Windows system DLLs beside the executables.
add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)
# Resource scripts are UTF-8.
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")
set(LUMORA_WINE_RUN ${PROJECT_SOURCE_DIR}/tools/wine/wine-run)

# A runner bound to this build tree: "build/wine-run prog.exe args..." runs a
# program in the tree's throwaway Wine prefix. ctest uses it as the emulator.
# The Wine prefix kind that runs this build's programs: 64-bit, where the
# 32-bit build runs as on 64-bit Windows (WOW64).
set(LUMORA_WINE_ARCH win64)
set(LUMORA_WINE_SCRIPT ${PROJECT_SOURCE_DIR}/tools/wine/wine-run)
configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
