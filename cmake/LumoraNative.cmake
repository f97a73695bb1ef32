# Settings of the native sanitizer build of the Windows-free code.
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1 -Wall -Wextra)
add_link_options(-fsanitize=address,undefined)
set(LUMORA_FUZZING OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(LUMORA_FUZZING ON)
  # Coverage instrumentation for everything built here, so that the fuzz
  # targets are guided by the code under test (the ZIP reader, the XML reader,
  # the codec) and not only by their own harness. The sanitizer runtimes
  # supply the hooks for the programs that do not link libFuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
