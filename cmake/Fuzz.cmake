# The fuzz build: every library is instrumented for libFuzzer's coverage and checked by
# AddressSanitizer and UndefinedBehaviorSanitizer; tests/fuzz links the targets.
#
# It needs clang 15 or later: libstdc++'s <source_location> uses a builtin that clang 14 lacks.
# Debian's clang-16 (with libclang-rt-16-dev for the runtimes) builds against the same
# libstdc++ as g++, so the packaged C++ libraries (simdjson) link as they are.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15)
  message(FATAL_ERROR "TRAMIL_BUILD_FUZZ needs clang 15 or later (scripts/fuzz.sh uses "
                      "clang++-16), not ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)
