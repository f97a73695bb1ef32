# Settings of the cross build for 32-bit Windows 7 and later.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 _WIN32_IE=0x0800 NOMINMAX STRICT)
# Narrow literals are code page 936 bytes, the ANSI code page the product runs in.
add_compile_options(-finput-charset=UTF-8 -fexec-charset=GBK -Wall -Wextra -Wno-unused-parameter)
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

# The product is held to warnings as errors: Install.exe and every library of
# ours that it links, found once the whole tree has been read.
function(_lumora_product_warnings_as_errors)
  set(pending Install)
  set(seen "")
  while(pending)
    list(POP_FRONT pending name)
    if(NOT TARGET ${name} OR name IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${name})
    get_target_property(imported ${name} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${name} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${name} INTERFACE_LINK_LIBRARIES)
    else()
      target_compile_options(${name} PRIVATE -Werror)
      get_target_property(links ${name} LINK_LIBRARIES)
    endif()
    if(links)
      list(APPEND pending ${links})
    endif()
  endwhile()
  list(JOIN seen " " names)
  message(STATUS "Warnings are errors in: ${names}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _lumora_product_warnings_as_errors)
