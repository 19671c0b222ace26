# LZH_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer.
option(LZH_SANITIZE "Build with ASan and UBSan" OFF)
if(LZH_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# PROJECT_NO_UNDEFINED: the link option that makes a shared library resolve every symbol it
# needs. clang links the sanitizer runtime into programs only, so a sanitized shared library
# leaves the runtime's symbols to the program that loads it and is linked without the check
# (every other build keeps it).
if(LZH_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(PROJECT_NO_UNDEFINED "")
else()
  set(PROJECT_NO_UNDEFINED -Wl,--no-undefined)
endif()
