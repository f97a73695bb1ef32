# Test helpers shared by every folder.
#
#   lumora_add_test(<name> SOURCES <src>... [LIBS <lib>...] [PORTABLE]
#                   [PREFIX win32|win64] [TIMEOUT <s>] [ARGS <arg>...])
#     A GoogleTest executable. The cross build runs it under Wine in the
#     build tree's throwaway prefix: a 64-bit one by default, where the
#     32-bit build runs as on 64-bit Windows (WOW64); PREFIX win32 runs a
#     32-bit build in a 32-bit prefix instead. PORTABLE tests also build and
#     run in the native sanitizer build.
#
#   lumora_add_script_test(<name> COMMAND <cmd>... [PREFIX win32|win64] [TIMEOUT <s>])
#     A test driven by a script (cross build only). The script finds the Wine
#     runner in $LUMORA_WINE_RUN ("$LUMORA_WINE_RUN prog.exe args...") and the
#     build tree in $LUMORA_BUILD_DIR.
#
#   lumora_add_fuzzer(<name> SOURCES <src>... [LIBS <lib>...] CORPUS <dir> [SECONDS <n>])
#     A libFuzzer target (native clang build only); ctest runs it for a
#     bounded time on a copy of the seed corpus.

enable_testing()
include(CTest)

if(BUILD_TESTING AND NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

set(LUMORA_WINE_STATE ${CMAKE_BINARY_DIR}/wine)

# Starts Xvfb and a persistent wineserver for a prefix before the first test
# that needs it, and stops both after the last.
function(_lumora_wine_fixture prefix)
  get_property(done GLOBAL PROPERTY LUMORA_WINE_FIXTURE_${prefix})
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY LUMORA_WINE_FIXTURE_${prefix} ON)
  add_test(NAME wine_start_${prefix} COMMAND ${CMAKE_BINARY_DIR}/wine-run --start)
  add_test(NAME wine_stop_${prefix} COMMAND ${CMAKE_BINARY_DIR}/wine-run --stop)
  foreach(t wine_start_${prefix} wine_stop_${prefix})
    set_tests_properties(${t} PROPERTIES ENVIRONMENT "LUMORA_WINE_PREFIX=${prefix}" TIMEOUT 600)
  endforeach()
  set_tests_properties(wine_start_${prefix} PROPERTIES FIXTURES_SETUP wine_${prefix})
  set_tests_properties(wine_stop_${prefix} PROPERTIES FIXTURES_CLEANUP wine_${prefix})
endfunction()

function(_lumora_wine_properties name prefix timeout)
  _lumora_wine_fixture(${prefix})
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wine_${prefix}
    TIMEOUT ${timeout}
    ENVIRONMENT "LUMORA_WINE_PREFIX=${prefix};LUMORA_WINE_STATE=${LUMORA_WINE_STATE};LUMORA_WINE_RUN=${CMAKE_BINARY_DIR}/wine-run;LUMORA_BUILD_DIR=${CMAKE_BINARY_DIR};LUMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

function(lumora_add_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(T "PORTABLE" "PREFIX;TIMEOUT" "SOURCES;LIBS;ARGS" ${ARGN})
  if(NOT WIN32 AND NOT T_PORTABLE)
    return()
  endif()
  # A 64-bit build can only run in a 64-bit prefix.
  if(NOT T_PREFIX OR CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(T_PREFIX ${LUMORA_WINE_ARCH})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gmock gtest_main)
  if(WIN32)
    # Console test programs; results go to stdout, error codes are printed.
    add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
    _lumora_wine_properties(${name} ${T_PREFIX} ${T_TIMEOUT})
  else()
    add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "LUMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
  endif()
endfunction()

function(lumora_add_script_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(T "" "PREFIX;TIMEOUT" "COMMAND" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  # A 64-bit build can only run in a 64-bit prefix.
  if(NOT T_PREFIX OR CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(T_PREFIX ${LUMORA_WINE_ARCH})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  _lumora_wine_properties(${name} ${T_PREFIX} ${T_TIMEOUT})
endfunction()

function(lumora_add_fuzzer name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(WIN32 OR NOT LUMORA_FUZZING)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  # The seed corpus stays untouched: new inputs go to a scratch folder.
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
      $<TARGET_FILE:${name}> -max_total_time=${F_SECONDS} -rss_limit_mb=1024 -malloc_limit_mb=256
      -timeout=10 -print_final_stats=1 ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus ${F_CORPUS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${F_SECONDS}0 LABELS fuzz)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
endfunction()
