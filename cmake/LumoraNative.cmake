# Settings of the native sanitizer build of the Windows-free code.
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1 -Wall -Wextra)
add_link_options(-fsanitize=address,undefined)
set(LUMORA_FUZZING OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(LUMORA_FUZZING ON)
endif()
