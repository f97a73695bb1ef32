# Settings of the cross build for 32-bit Windows 7 and later.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 _WIN32_IE=0x0800 NOMINMAX STRICT)
# Narrow literals are code page 936 bytes, the ANSI code page the product runs in.
add_compile_options(-finput-charset=UTF-8 -fexec-charset=GBK -Wall -Wextra -Wno-unused-parameter)
# Nothing but Windows system DLLs beside the executables.
add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)
# Each function and object in a section of its own, and the sections nothing
# refers to left out of the executables (about 4 % of Install.exe).
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections)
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
    get_target_property(imported ${name} IMPORTED)
    if(imported)
      continue()
    endif()
    list(APPEND seen ${name})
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

# System DLLs that a run of the installer needs late or not at all (the
# client's signature check, the statistics report and the WinHTTP download
# path, the version of a running client, the device identity, the
# accessibility interface) are bound at their first call: linking
# `lumora_delay::<dll>` instead of `<dll>` takes the listed functions from a
# delay-import library made here, at configure time, from the names in
# MinGW's own import library. Starting the program then maps neither those
# DLLs nor what they load in turn (crypt32 alone brings the system's TLS and
# ASN.1 libraries with it).
#
# Each library names the functions it provides; a call of any other function
# of that DLL is an undefined reference at link time. The linker drops the
# jump stub of an import that code reaches only through its "__imp_" pointer,
# and a delay import's pointer starts out aimed into that stub, so every
# stub is kept by marking its symbol as required.
find_program(LUMORA_DLLTOOL ${LUMORA_MINGW_TRIPLET}-dlltool REQUIRED)
find_program(LUMORA_NM ${LUMORA_MINGW_TRIPLET}-nm REQUIRED)
function(lumora_delay_import dll)
  set(functions ${ARGN})
  find_library(LUMORA_IMPORT_LIB_${dll} ${dll} REQUIRED)
  set(dir ${CMAKE_BINARY_DIR}/delay-import)
  set(out ${dir}/lib${dll}_delay.a)
  execute_process(COMMAND ${LUMORA_NM} --defined-only ${LUMORA_IMPORT_LIB_${dll}}
    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  # "__imp_" + the symbol the compiler emits: "_Name@12" for 32-bit
  # stdcall functions, "Name" on x86_64.
  set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
  set(required "")
  foreach(name IN LISTS functions)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      string(REGEX MATCH "__imp__${name}(@[0-9]+)?[\r\n]" found "${symbols}")
    else()
      string(REGEX MATCH "__imp_${name}[\r\n]" found "${symbols}")
    endif()
    if(NOT found)
      message(FATAL_ERROR "${dll}: no function ${name} in ${LUMORA_IMPORT_LIB_${dll}}")
    endif()
    string(STRIP "${found}" found)
    string(REGEX REPLACE "^__imp_" "" symbol "${found}")
    set(exported "${symbol}")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      string(REGEX REPLACE "^_" "" exported "${symbol}")
    endif()
    string(APPEND def "${exported}\n")
    list(APPEND required "LINKER:-u,${symbol}")
  endforeach()
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/${dll}.def.new "${def}")
  file(COPY_FILE ${dir}/${dll}.def.new ${dir}/${dll}.def ONLY_IF_DIFFERENT)
  if(NOT EXISTS ${out} OR ${dir}/${dll}.def IS_NEWER_THAN ${out})
    # --kill-at: the DLL exports undecorated names; the library keeps the
    # decorated symbols the compiler refers to.
    execute_process(COMMAND ${LUMORA_DLLTOOL} --kill-at --input-def ${dir}/${dll}.def --dllname ${dll}.dll
      --output-delaylib ${out} WORKING_DIRECTORY ${dir} COMMAND_ERROR_IS_FATAL ANY)
  endif()
  add_library(lumora_delay::${dll} STATIC IMPORTED GLOBAL)
  set_target_properties(lumora_delay::${dll} PROPERTIES IMPORTED_LOCATION ${out}
    INTERFACE_LINK_OPTIONS "${required}")
endfunction()

lumora_delay_import(crypt32 CertGetNameStringA)
lumora_delay_import(wintrust WinVerifyTrust WTHelperProvDataFromStateData WTHelperGetProvSignerFromChain
  WTHelperGetProvCertFromChain)
lumora_delay_import(winhttp WinHttpAddRequestHeaders WinHttpCloseHandle WinHttpConnect WinHttpCrackUrl
  WinHttpGetIEProxyConfigForCurrentUser WinHttpGetProxyForUrl WinHttpOpen WinHttpOpenRequest
  WinHttpQueryDataAvailable WinHttpQueryHeaders WinHttpReadData WinHttpReceiveResponse WinHttpSendRequest
  WinHttpSetOption WinHttpSetTimeouts)
lumora_delay_import(iphlpapi GetAdaptersInfo)
lumora_delay_import(version GetFileVersionInfoA GetFileVersionInfoSizeA VerQueryValueA)
# Asked for only when an accessibility client looks at a window.
lumora_delay_import(oleacc LresultFromObject AccessibleObjectFromWindow)
